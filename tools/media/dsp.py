"""Signal building blocks for the sound generator.

Only IEEE basic operations (+ - * / sqrt, rounding) and FFTs touch the samples: the elementary
functions below are polynomials rather than the machine's libm or SIMD kernels, whose last bits
vary between processors, so that a regenerated file has the same bytes on any machine.
"""

import numpy as np

TAU = 2.0 * np.pi
LN2 = 0.6931471805599453


def rng(seed):
    return np.random.Generator(np.random.PCG64(seed))


def noise(gen, n):
    """White noise, uniform in [-1, 1)."""
    return gen.random(n) * 2.0 - 1.0


def sin(x):
    x = np.asarray(x, dtype=np.float64)
    r = x - np.rint(x / TAU) * TAU                      # [-pi, pi]
    r = np.where(r > np.pi / 2, np.pi - r, r)           # fold into [-pi/2, pi/2]
    r = np.where(r < -np.pi / 2, -np.pi - r, r)
    r2 = r * r
    acc = np.zeros_like(r)
    for k in range(17, 0, -2):                          # Taylor series to x^17, Horner form
        fact = 1.0
        for j in range(2, k + 1):
            fact *= j
        sign = -1.0 if (k // 2) % 2 else 1.0
        acc = acc * r2 + sign / fact
    return acc * r


def cos(x):
    return sin(np.asarray(x, dtype=np.float64) + np.pi / 2)


def exp(x):
    x = np.maximum(np.asarray(x, dtype=np.float64), -700.0)
    k = np.floor(x / LN2)
    r = x - k * LN2                                     # [0, ln 2)
    acc = np.ones_like(r)
    for n in range(16, 0, -1):
        acc = 1.0 + acc * r / n
    return np.ldexp(acc, k.astype(np.int64))


def times(n, rate):
    return np.arange(n, dtype=np.float64) / rate


def ln(v):
    """Natural logarithm of a positive scalar (the parameters of a sweep, not the samples)."""
    v = float(v)
    k = 0
    while v > 1.5:
        v /= 2.0
        k += 1
    while v < 0.75:
        v *= 2.0
        k -= 1
    z = (v - 1.0) / (v + 1.0)
    z2, term, acc = z * z, z, 0.0
    for n in range(1, 60, 2):
        acc += term / n
        term *= z2
    return 2.0 * acc + k * LN2


def glide(f0, f1, n, bend=1.0):
    """Frequencies from f0 to f1 on an exponential path; bend > 1 moves most of it late."""
    s = np.arange(n, dtype=np.float64) / max(n - 1, 1)
    if bend != 1.0:
        c = 1.0 / bend
        s = s * s * bend / (1.0 + s * (bend - 1.0)) if bend > 1 else s * c / (1.0 + s * (c - 1.0))
    return f0 * exp(s * ln(f1 / f0))


def osc(freq, n, rate, phase=0.0, partials=((1, 1.0),)):
    """Additive oscillator over a (possibly varying) frequency: partials are (multiple, gain)."""
    f = np.broadcast_to(np.asarray(freq, dtype=np.float64), (n,))
    ph = phase + np.cumsum(f) * (TAU / rate)
    out = np.zeros(n)
    for mult, gain in partials:
        out += gain * sin(ph * mult)
    return out


def saw(freq, n, rate, harmonics=12, phase=0.0):
    return osc(freq, n, rate, phase, [(k, 1.0 / k) for k in range(1, harmonics + 1)])


def square(freq, n, rate, harmonics=9, phase=0.0):
    return osc(freq, n, rate, phase, [(k, 1.0 / k) for k in range(1, harmonics + 1, 2)])


def env(t, attack, decay):
    """Rise with time constant attack, fall with time constant decay (seconds)."""
    return (1.0 - exp(-t / attack)) * exp(-t / decay)


def at(t, start):
    """Time since start, zero before it, and the gate that is one from start on."""
    return np.maximum(t - start, 0.0), (t >= start).astype(np.float64)


def bell_curve(t, centre, width):
    z = (t - centre) / width
    return exp(-z * z)


def _ipow(x, k):
    out = np.ones_like(x)
    for _ in range(k):
        out = out * x
    return out


def lowpass_gain(f, fc, order=2):
    return 1.0 / np.sqrt(1.0 + _ipow(f / fc, 2 * order))


def bandpass_gain(f, fc, q):
    safe = np.maximum(f, 1e-9)
    d = q * (safe / fc - fc / safe)
    return 1.0 / np.sqrt(1.0 + d * d)


def filtered(x, rate, gain):
    """x through a zero-phase filter whose magnitude is gain(frequencies)."""
    n = len(x)
    size = 1
    while size < 2 * n:
        size *= 2
    spectrum = np.fft.rfft(x, size)
    f = np.arange(len(spectrum), dtype=np.float64) * (rate / size)
    return np.fft.irfft(spectrum * gain(f), size)[:n]


def lowpass(x, rate, fc, order=2):
    return filtered(x, rate, lambda f: lowpass_gain(f, fc, order))


def bandpass(x, rate, fc, q):
    return filtered(x, rate, lambda f: bandpass_gain(f, fc, q))


def hann(n):
    return 0.5 - 0.5 * cos(TAU * np.arange(n, dtype=np.float64) / n)


def swept(x, rate, gain_at, frame=2048):
    """A filter that changes over time: gain_at(f, seconds) shapes each half-overlapping frame."""
    n = len(x)
    hop = frame // 2
    win = hann(frame)
    padded = np.concatenate([np.zeros(hop), x, np.zeros(frame)])
    out = np.zeros(len(padded))
    f = np.arange(frame // 2 + 1, dtype=np.float64) * (rate / frame)
    for start in range(0, n + hop, hop):
        seg = padded[start:start + frame] * win
        spectrum = np.fft.rfft(seg) * gain_at(f, start / rate)
        out[start:start + frame] += np.fft.irfft(spectrum, frame)
    return out[hop:hop + n]


def echo(x, rate, delay, feedback, repeats):
    out = x.copy()
    shift = int(round(delay * rate))
    g = 1.0
    for k in range(1, repeats + 1):
        g *= feedback
        if shift * k >= len(x):
            break
        out[shift * k:] += g * x[:len(x) - shift * k]
    return out


def soft_clip(x, drive=1.0):
    y = x * drive
    return y / np.sqrt(1.0 + y * y)


def fades(x, rate, fade_in=0.002, fade_out=0.02):
    y = x.copy()
    a = min(len(y), max(1, int(fade_in * rate)))
    b = min(len(y), max(1, int(fade_out * rate)))
    y[:a] *= np.arange(a, dtype=np.float64) / a
    y[len(y) - b:] *= (np.arange(b, 0, -1, dtype=np.float64) - 1) / b
    return y


def normalised(x, peak):
    top = float(np.max(np.abs(x)))
    return x * (peak / top) if top > 0 else x
