#!/usr/bin/env python3
"""Writes DLS Level 1 instrument collections from a short description (for the MIDI tests).

A collection is a dict:
  instruments  list of {"name", "bank" (bit 31 marks drums), "program", "regions", "art"}
  waves        list of {"name", "rate", "bits" (8 or 16), "data" (list of signed sample values),
               "unity" (note, default 60), "finetune" (default 0), "gain" (default 0),
               "loop" (start, length) or None}
A region is {"keys": (low, high), "velocity": (low, high), "keygroup", "wave" (pool index),
"wsmp": dict as for a wave or None, "art": list of connections}. A connection is a tuple
(source, control, destination, transform, scale). "art" on an instrument becomes
instrument-level articulation (written after the regions).
"""
import struct


def chunk(cid, body):
    data = cid.encode("ascii") + struct.pack("<I", len(body)) + body
    if len(body) & 1:
        data += b"\0"
    return data


def lst(ltype, *chunks):
    return chunk("LIST", ltype.encode("ascii") + b"".join(chunks))


def info(name):
    return lst("INFO", chunk("INAM", name.encode("latin-1") + b"\0"))


def wsmp(unity=60, finetune=0, gain=0, loop=None):
    loops = [loop] if loop else []
    body = struct.pack("<IHhiII", 20, unity, finetune, gain, 0, len(loops))
    for start, length in loops:
        body += struct.pack("<IIII", 16, 0, start, length)
    return chunk("wsmp", body)


def art1(connections):
    body = struct.pack("<II", 8, len(connections))
    for src, ctl, dst, trn, scale in connections:
        body += struct.pack("<HHHHi", src, ctl, dst, trn, scale)
    return lst("lart", chunk("art1", body))


def wave(w):
    bits = w.get("bits", 16)
    rate = w["rate"]
    fmt = struct.pack("<HHIIHH", 1, 1, rate, rate * bits // 8, bits // 8, bits)
    if bits == 8:
        data = bytes((v + 128) & 0xFF for v in w["data"])
    else:
        data = struct.pack("<%dh" % len(w["data"]), *w["data"])
    return lst("wave", chunk("fmt ", fmt),
               wsmp(w.get("unity", 60), w.get("finetune", 0), w.get("gain", 0), w.get("loop")),
               chunk("data", data), info(w.get("name", "wave")))


def region(r):
    lo, hi = r["keys"]
    vlo, vhi = r.get("velocity", (0, 127))
    parts = [chunk("rgnh", struct.pack("<HHHHHH", lo, hi, vlo, vhi, 0, r.get("keygroup", 0)))]
    if r.get("wsmp"):
        s = r["wsmp"]
        parts.append(wsmp(s.get("unity", 60), s.get("finetune", 0), s.get("gain", 0), s.get("loop")))
    parts.append(chunk("wlnk", struct.pack("<HHII", 0, 0, 1, r["wave"])))
    if r.get("art"):
        parts.append(art1(r["art"]))
    return lst("rgn ", *parts)


def instrument(i):
    regions = i["regions"]
    parts = [chunk("insh", struct.pack("<III", len(regions), i.get("bank", 0), i.get("program", 0))),
             lst("lrgn", *[region(r) for r in regions])]
    if i.get("art"):
        parts.append(art1(i["art"]))
    parts.append(info(i.get("name", "instrument")))
    return lst("ins ", *parts)


def collection(c):
    waves = [wave(w) for w in c["waves"]]
    offsets, at = [], 0
    for w in waves:
        offsets.append(at)
        at += len(w)
    ptbl = struct.pack("<II", 8, len(waves)) + b"".join(struct.pack("<I", o) for o in offsets)
    body = (b"DLS " + chunk("vers", struct.pack("<II", 1, 0)) +
            chunk("colh", struct.pack("<I", len(c["instruments"]))) +
            lst("lins", *[instrument(i) for i in c["instruments"]]) +
            chunk("ptbl", ptbl) + lst("wvpl", *waves) + info(c.get("name", "collection")))
    return b"RIFF" + struct.pack("<I", len(body)) + body
