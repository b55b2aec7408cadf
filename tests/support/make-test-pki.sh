#!/bin/sh
# Makes a throw-away PKI for loopback HTTPS tests in OUTDIR:
#   ca.pem                      test CA (trust this one)
#   server.pem, server-key.pem  certificate for localhost, 127.0.0.1 and ::1 signed by it
#   untrusted-ca.pem            a second CA nobody trusts
#   untrusted-server.pem, untrusted-server-key.pem  the same names, signed by the second CA
set -eu
if [ $# -ne 1 ]; then
  echo "usage: $0 OUTDIR" >&2
  exit 2
fi
out=$1
mkdir -p "$out"
cd "$out"

cat > server-ext.cnf <<'CNF'
basicConstraints = critical, CA:FALSE
keyUsage = critical, digitalSignature, keyEncipherment
extendedKeyUsage = serverAuth
subjectAltName = DNS:localhost, IP:127.0.0.1, IP:::1
CNF

make_ca() { # name subject
  openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$1-key.pem" -out "$1.pem" -days 30 -subj "$2" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
}

make_server() { # ca-name out-name
  openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
    -keyout "$2-key.pem" -out "$2.csr" -subj "/CN=localhost" 2>/dev/null
  openssl x509 -req -in "$2.csr" -CA "$1.pem" -CAkey "$1-key.pem" -CAcreateserial \
    -out "$2.pem" -days 30 -extfile server-ext.cnf 2>/dev/null
  rm -f "$2.csr"
}

make_ca ca "/CN=Loopback Test CA"
make_server ca server
make_ca untrusted-ca "/CN=Untrusted Test CA"
make_server untrusted-ca untrusted-server
rm -f ./*.srl server-ext.cnf
chmod 600 ./*-key.pem
