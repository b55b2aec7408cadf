"""RIFF WAVE writer: 24-bit mono PCM with the metadata chunks that sound editors leave around the
samples (JUNK, acid, LIST INFO before; cue, LIST adtl, iXML, id3 after)."""

import struct

BITS = 24
BLOCK_ALIGN = 3


def chunk(tag, payload):
    """One chunk; an odd payload is followed by a pad byte that its size does not count."""
    assert len(tag) == 4
    out = tag + struct.pack("<I", len(payload)) + payload
    return out + b"\0" if len(payload) % 2 else out


def fmt_chunk(rate):
    # The 18-byte form: format tag 1 (integer PCM) with an extension size of 0.
    return chunk(b"fmt ", struct.pack("<HHIIHHH", 1, 1, rate, rate * BLOCK_ALIGN, BLOCK_ALIGN, BITS, 0))


def pcm24(samples):
    """Samples in [-1, 1] (a numpy array) as little-endian signed 24-bit frames."""
    import numpy as np

    ints = np.clip(np.rint(samples * 8388607.0), -8388608, 8388607).astype("<i4")
    return ints.view(np.uint8).reshape(-1, 4)[:, :3].tobytes()


def _zstr(text):
    return text.encode("ascii") + b"\0"


def info_list(fields):
    body = b"INFO" + b"".join(chunk(k.encode("ascii"), _zstr(v)) for k, v in fields)
    return chunk(b"LIST", body)


def acid_chunk(root_note, beats, tempo):
    # Flags: one-shot; then root note, two reserved fields, beats, meter 4/4 and tempo.
    return chunk(b"acid", struct.pack("<IHHfIHHf", 0x01, root_note, 0x8000, 0.0, beats, 4, 4, tempo))


def cue_chunk(positions):
    points = b"".join(struct.pack("<II4sIII", i + 1, pos, b"data", 0, 0, pos)
                      for i, pos in enumerate(positions))
    return chunk(b"cue ", struct.pack("<I", len(positions)) + points)


def adtl_list(labels):
    body = b"adtl" + b"".join(chunk(b"labl", struct.pack("<I", i + 1) + _zstr(text))
                              for i, text in enumerate(labels))
    return chunk(b"LIST", body)


def ixml_chunk(project, scene, take, rate):
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML><IXML_VERSION>1.61</IXML_VERSION>'
           f"<PROJECT>{project}</PROJECT><SCENE>{scene}</SCENE><TAKE>{take}</TAKE>"
           f"<SPEED><FILE_SAMPLE_RATE>{rate}</FILE_SAMPLE_RATE>"
           f"<AUDIO_BIT_DEPTH>{BITS}</AUDIO_BIT_DEPTH></SPEED>"
           "<TRACK_LIST><TRACK_COUNT>1</TRACK_COUNT><TRACK><CHANNEL_INDEX>1</CHANNEL_INDEX>"
           "<INTERLEAVE_INDEX>1</INTERLEAVE_INDEX><NAME>MONO</NAME></TRACK></TRACK_LIST></BWFXML>")
    return chunk(b"iXML", xml.encode("utf-8"))


def _syncsafe(n):
    return bytes([(n >> 21) & 0x7F, (n >> 14) & 0x7F, (n >> 7) & 0x7F, n & 0x7F])


def id3_chunk(title, artist):
    """An ID3v2.3 tag with a title and an artist frame (text encoding 0, ISO-8859-1)."""
    frames = b""
    for fid, text in ((b"TIT2", title), (b"TPE1", artist)):
        data = b"\0" + text.encode("latin-1")
        frames += fid + struct.pack(">I", len(data)) + b"\0\0" + data
    return chunk(b"id3 ", b"ID3\x03\x00\x00" + _syncsafe(len(frames)) + frames)


def wave_file(rate, samples, before=(), after=()):
    """A complete file: JUNK and fmt first, then the chunks before the samples, the samples and
    the chunks after them."""
    body = b"WAVE" + chunk(b"JUNK", bytes(28)) + fmt_chunk(rate)
    body += b"".join(before) + chunk(b"data", pcm24(samples)) + b"".join(after)
    return b"RIFF" + struct.pack("<I", len(body)) + body
