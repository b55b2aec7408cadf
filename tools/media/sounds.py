"""The game's sound effects, synthesised: one recipe per sound event, five takes per piece move.

Each take of a folder draws its own parameters (pitch, rhythm, colour, noise seed), so the
takes are audibly different performances of the same gesture."""

import numpy as np

import dsp
import wav
from catalogue import RETIRED_SOUNDS, SOUND_FOLDERS


def _frames(seconds, rate):
    return int(round(seconds * rate))


# --- single sounds ---------------------------------------------------------------------------

def move(n, rate, seed):
    """A short wooden thock: a falling tone with a bright click on top."""
    t = dsp.times(n, rate)
    g = dsp.rng(seed)
    body = dsp.osc(dsp.glide(420, 170, n), n, rate, partials=((1, 1.0), (2, 0.25))) * dsp.env(t, 0.001, 0.035)
    click = dsp.bandpass(dsp.noise(g, n), rate, 2600, 1.5) * dsp.env(t, 0.0002, 0.004)
    return body + 1.6 * click


def countdown(n, rate, seed):
    """A clock tick: a short high ping over a sharp transient."""
    t = dsp.times(n, rate)
    g = dsp.rng(seed)
    ping = dsp.osc(1850.0, n, rate, partials=((1, 1.0), (2.02, 0.35), (3.1, 0.12))) * dsp.env(t, 0.0004, 0.012)
    tick = dsp.bandpass(dsp.noise(g, n), rate, 5200, 1.2) * dsp.env(t, 0.00005, 0.0015)
    return ping + 0.8 * tick


def turn_change(n, rate, seed):
    """A two-note chime, rising a fifth."""
    t = dsp.times(n, rate)
    out = np.zeros(n)
    partials = ((1, 1.0), (2.0, 0.4), (3.0, 0.18), (4.2, 0.08))
    for start, freq, gain in ((0.0, 659.25, 0.9), (0.26, 987.77, 1.0)):
        dt, gate = dsp.at(t, start)
        tone = dsp.osc(freq, n, rate, partials=partials)
        out += gain * gate * tone * dsp.env(dt, 0.004, 0.45)
    shimmer = dsp.osc(1975.5, n, rate) * dsp.env(t, 0.3, 0.5) * 0.06
    return out + shimmer


def explosion(n, rate, seed):
    """A blast: a falling sub boom, a roar of noise and crackle, all decaying."""
    t = dsp.times(n, rate)
    g = dsp.rng(seed)
    boom = dsp.osc(dsp.glide(95, 32, n, bend=0.5), n, rate) * dsp.env(t, 0.004, 0.22)
    roar = dsp.lowpass(dsp.noise(g, n), rate, 1400, 2) * dsp.env(t, 0.003, 0.16)
    hiss = dsp.bandpass(dsp.noise(g, n), rate, 3800, 1.0) * dsp.env(t, 0.0005, 0.05)
    sparks = np.zeros(n)
    idx = np.sort(g.integers(0, int(0.5 * rate), 70))
    sparks[idx] = (g.random(70) * 2 - 1) * dsp.exp(-idx / (0.18 * rate))
    crackle = dsp.bandpass(sparks, rate, 2200, 0.8) * 6.0
    return dsp.soft_clip(1.2 * boom + 2.2 * roar + 0.6 * hiss + crackle, 1.6)


def vestra_pass(n, rate, seed):
    """A whoosh: noise through a band that sweeps up and back down, with a glassy glide."""
    t = dsp.times(n, rate)
    g = dsp.rng(seed)
    total = n / rate

    def band(f, s):
        centre = 300.0 * dsp.exp(np.float64(2.8 * dsp.bell_curve(np.float64(s), 0.45 * total, 0.4 * total)))
        return dsp.bandpass_gain(f, float(centre), 2.5) ** 2 * dsp.lowpass_gain(f, 9000.0, 2)

    air = dsp.swept(dsp.noise(g, n), rate, band, frame=8192)
    swell = dsp.bell_curve(t, 0.45 * total, 0.33 * total)
    glass = dsp.osc(dsp.glide(1800, 2900, n, bend=2.0), n, rate, partials=((1, 1.0), (1.5, 0.3)))
    glass *= dsp.bell_curve(t, 0.55 * total, 0.25 * total) * (0.8 + 0.2 * dsp.sin(dsp.TAU * 11 * t)) * 0.07
    return air * swell * 3.0 + glass


# --- piece moves -----------------------------------------------------------------------------

def bear_move(n, rate, p):
    """A heavy hop: a low thruster burst, a lift, and a thud on landing."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    thrust = dsp.lowpass(dsp.noise(g, n), rate, p["cutoff"], 2) * dsp.env(t, 0.03, p["burn"])
    sub = dsp.osc(dsp.glide(p["sub"], p["sub"] * 0.7, n), n, rate) * dsp.env(t, 0.01, 0.3)
    land_t, gate = dsp.at(t, p["land"])
    thud = gate * dsp.osc(p["sub"] * 0.9, n, rate, partials=((1, 1.0), (2.3, 0.3))) * dsp.env(land_t, 0.002, 0.12)
    grunt = dsp.saw(p["grunt"], n, rate, 10) * dsp.bell_curve(t, 0.12, 0.06) * p["growl"]
    return 2.5 * thrust + sub + 1.2 * thud + dsp.lowpass(grunt, rate, 900, 2)


def bear_fly(n, rate, p):
    """Lift-off: a jet roar rising in pitch and brightness over two nodes."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    total = n / rate

    def band(f, s):
        centre = p["lo"] * dsp.exp(np.float64(dsp.ln(p["hi"] / p["lo"]) * min(s / (0.75 * total), 1.0)))
        return dsp.bandpass_gain(f, float(centre), 1.6) ** 2

    jet = dsp.swept(dsp.noise(g, n), rate, band)
    engine = dsp.saw(dsp.glide(p["engine"], p["engine"] * 2.4, n, bend=0.7), n, rate, 14)
    shape = dsp.env(t, 0.25, 0.9)
    return (3.0 * jet + 0.35 * dsp.lowpass(engine, rate, 1500, 2)) * shape


def cannon_move(n, rate, p):
    """Treads: a motor hum under a rhythm of metal clanks."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    hum = dsp.square(p["hum"], n, rate, 7) * dsp.env(t, 0.05, 0.9) * 0.35
    clanks = np.zeros(n)
    step = 1.0 / p["rate"]
    k = 0
    while k * step < 1.1:
        start = 0.03 + k * step + (g.random() - 0.5) * 0.012
        dt, gate = dsp.at(t, start)
        ring = dsp.osc(p["metal"] * (1 + 0.04 * (k % 3)), n, rate, partials=((1, 1.0), (2.7, 0.5)))
        clanks += gate * ring * dsp.env(dt, 0.0005, 0.018) * (0.9 ** k)
        k += 1
    grit = dsp.bandpass(dsp.noise(g, n), rate, 1800, 1.0) * dsp.env(t, 0.02, 0.5) * 0.3
    return hum + clanks + grit


def cannon_kill(n, rate, p):
    """A shot: a cracking report, a deep boom and its echo off the board."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    crack = dsp.bandpass(dsp.noise(g, n), rate, 3200, 1.0) * dsp.env(t, 0.0002, 0.012)
    boom = dsp.osc(dsp.glide(p["boom"], p["boom"] * 0.45, n, bend=0.5), n, rate) * dsp.env(t, 0.002, 0.28)
    blast = dsp.lowpass(dsp.noise(g, n), rate, p["body"], 2) * dsp.env(t, 0.002, 0.2)
    shot = 1.5 * crack + 1.3 * boom + 2.0 * blast
    return dsp.soft_clip(dsp.echo(shot, rate, p["echo"], 0.4, 3), 1.4)


def cruiser_ring(n, rate, p):
    """A smooth turn along a ring: a chorused hum whose pitch circles once."""
    t = dsp.times(n, rate)
    total = n / rate
    base = p["base"] * (1.0 + 0.06 * dsp.sin(dsp.TAU * t / total + p["phase"]))
    tone = np.zeros(n)
    for detune in (0.995, 1.0, 1.006):
        tone += dsp.osc(base * detune, n, rate, partials=((1, 1.0), (2, 0.3), (3, 0.12)))
    shimmer = 0.7 + 0.3 * dsp.sin(dsp.TAU * p["lfo"] * t)
    shape = dsp.env(t, 0.18, 0.6)
    return tone * shimmer * shape


def cruiser_line(n, rate, p):
    """A straight dash: a bright tone that dives, with a rushing tail."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    zap = dsp.saw(dsp.glide(p["top"], p["top"] * 0.18, n, bend=0.4), n, rate, 10)
    zap = dsp.lowpass(zap, rate, 3500, 2) * dsp.env(t, 0.005, 0.35)
    rush = dsp.bandpass(dsp.noise(g, n), rate, p["rush"], 1.5) * dsp.env(t, 0.08, 0.3)
    return 0.6 * zap + 2.0 * rush


def dragon_move(n, rate, p):
    """A growl with wing beats: a wavering low saw, breath noise pulsing with each flap."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    vibrato = 1.0 + 0.05 * dsp.sin(dsp.TAU * 6.5 * t) + 0.03 * dsp.noise(g, n).cumsum() / np.sqrt(n)
    growl = dsp.saw(p["pitch"] * vibrato, n, rate, 20)
    growl = dsp.bandpass(growl, rate, p["formant"], 1.2) * dsp.env(t, 0.06, 0.55)
    flaps = 0.5 + 0.5 * dsp.sin(dsp.TAU * p["flap"] * t - np.pi / 2)
    breath = dsp.filtered(dsp.noise(g, n), rate, lambda f: dsp.bandpass_gain(f, 700.0, 1.2) ** 2)
    breath *= flaps * flaps * dsp.env(t, 0.1, 0.7)
    return dsp.soft_clip(2.0 * growl + 1.6 * breath, 1.3)


def judge_ring(n, rate, p):
    """A struck bell: inharmonic partials, each fading at its own rate."""
    t = dsp.times(n, rate)
    out = np.zeros(n)
    for mult, gain, decay in ((1.0, 1.0, 0.55), (2.76, 0.5, 0.3), (5.40, 0.25, 0.15), (8.93, 0.12, 0.08)):
        out += gain * dsp.osc(p["pitch"] * mult, n, rate) * dsp.env(t, 0.001, decay * p["sustain"])
    if p["second"]:
        dt, gate = dsp.at(t, p["second"])
        out += 0.6 * gate * dsp.osc(p["pitch"] * 1.5, n, rate, partials=((1, 1.0), (2.76, 0.4))) * dsp.env(dt, 0.001, 0.3)
    return out


def judge_line(n, rate, p):
    """A gavel: woody knocks with a low ring under them."""
    t = dsp.times(n, rate)
    g = dsp.rng(p["seed"])
    out = np.zeros(n)
    for k, start in enumerate(p["knocks"]):
        dt, gate = dsp.at(t, start)
        wood = dsp.bandpass(dsp.noise(g, n), rate, p["wood"], 4.0) * dsp.env(dt, 0.0003, 0.03)
        thud = dsp.osc(p["wood"] * 0.3, n, rate) * dsp.env(dt, 0.001, 0.05)
        out += gate * (3.0 * wood + 0.8 * thud) * (1.0 if k == 0 else 0.75)
    ring = dsp.osc(p["wood"] * 0.5, n, rate, partials=((1, 1.0), (3, 0.2))) * dsp.env(t, 0.05, 0.4) * 0.15
    return out + ring


# Takes: one parameter set per take, chosen to sound distinct.
TAKES = {
    "bear-move": (bear_move, [
        dict(seed=101, cutoff=380, burn=0.30, sub=62, land=0.48, grunt=92, growl=0.25),
        dict(seed=102, cutoff=520, burn=0.22, sub=74, land=0.40, grunt=110, growl=0.10),
        dict(seed=103, cutoff=300, burn=0.40, sub=55, land=0.60, grunt=80, growl=0.35),
        dict(seed=104, cutoff=650, burn=0.18, sub=82, land=0.33, grunt=125, growl=0.0),
        dict(seed=105, cutoff=440, burn=0.35, sub=68, land=0.55, grunt=100, growl=0.45),
    ]),
    "bear-fly": (bear_fly, [
        dict(seed=201, lo=220, hi=2400, engine=85),
        dict(seed=202, lo=300, hi=3400, engine=110),
        dict(seed=203, lo=180, hi=1800, engine=70),
        dict(seed=204, lo=260, hi=4200, engine=130),
        dict(seed=205, lo=350, hi=2800, engine=95),
    ]),
    "cannon-move": (cannon_move, [
        dict(seed=301, hum=48, rate=9.0, metal=880),
        dict(seed=302, hum=55, rate=12.0, metal=1040),
        dict(seed=303, hum=42, rate=7.0, metal=760),
        dict(seed=304, hum=60, rate=14.0, metal=1210),
        dict(seed=305, hum=51, rate=10.5, metal=950),
    ]),
    "cannon-kill": (cannon_kill, [
        dict(seed=401, boom=110, body=1600, echo=0.21),
        dict(seed=402, boom=90, body=1200, echo=0.28),
        dict(seed=403, boom=135, body=2200, echo=0.17),
        dict(seed=404, boom=75, body=900, echo=0.34),
        dict(seed=405, boom=120, body=1900, echo=0.24),
    ]),
    "cruiser-ring": (cruiser_ring, [
        dict(base=196.0, phase=0.0, lfo=5.0),
        dict(base=233.1, phase=1.6, lfo=7.0),
        dict(base=174.6, phase=3.1, lfo=3.5),
        dict(base=261.6, phase=4.7, lfo=9.0),
        dict(base=207.7, phase=0.8, lfo=6.0),
    ]),
    "cruiser-line": (cruiser_line, [
        dict(seed=601, top=1400, rush=1800),
        dict(seed=602, top=1900, rush=2600),
        dict(seed=603, top=1100, rush=1300),
        dict(seed=604, top=2400, rush=3400),
        dict(seed=605, top=1650, rush=2100),
    ]),
    "dragon-move": (dragon_move, [
        dict(seed=701, pitch=82, formant=520, flap=3.0),
        dict(seed=702, pitch=98, formant=640, flap=4.2),
        dict(seed=703, pitch=68, formant=430, flap=2.4),
        dict(seed=704, pitch=115, formant=760, flap=5.0),
        dict(seed=705, pitch=90, formant=580, flap=3.6),
    ]),
    "judge-ring": (judge_ring, [
        dict(pitch=523.3, sustain=1.4, second=0.0),
        dict(pitch=587.3, sustain=1.0, second=0.18),
        dict(pitch=659.3, sustain=1.0, second=0.0),
        dict(pitch=440.0, sustain=1.1, second=0.24),
        dict(pitch=784.0, sustain=1.2, second=0.0),
    ]),
    "judge-line": (judge_line, [
        dict(seed=901, wood=620, knocks=(0.0, 0.22)),
        dict(seed=902, wood=720, knocks=(0.0,)),
        dict(seed=903, wood=540, knocks=(0.0, 0.16, 0.32)),
        dict(seed=904, wood=820, knocks=(0.0, 0.3)),
        dict(seed=905, wood=480, knocks=(0.0, 0.12)),
    ]),
}

# The first bear take as it was before it was re-recorded: brighter thrust, no landing.
RETIRED_TAKE = dict(seed=100, cutoff=900, burn=0.5, sub=70, land=9.0, grunt=92, growl=0.0)

SINGLES = {
    "move": (move, 11, 0.80),
    "turn-change": (turn_change, 12, 0.70),
    "countdown": (countdown, 13, 0.75),
    "explosion": (explosion, 14, 0.90),
    "vestra-pass": (vestra_pass, 15, 0.75),
}


def _metadata(folder, name, rate, n, index):
    """Chunks around the samples, varied per file as an editor would have left them."""
    title = name.rsplit(".", 1)[0]
    before = [wav.info_list([("INAM", title), ("IPRD", "TESMOR"), ("ISFT", "tesmor media generator")])]
    if index % 2 == 0:
        before.insert(0, wav.acid_chunk(60, 1, 120.0))
    after = [wav.cue_chunk([0, n // 2]), wav.adtl_list(["start", "middle"])]
    after.append(wav.ixml_chunk("TESMOR", folder, index + 1, rate))
    if index % 3 != 1:
        after.append(wav.id3_chunk(title, "TESMOR"))
    return before, after


def _render(samples, rate, peak):
    return dsp.normalised(dsp.fades(samples, rate), peak)


def folder_sounds(folder):
    """The files of one sound folder, its retired takes included: [(path under sfx, bytes)]."""
    out = []
    rate, files = SOUND_FOLDERS[folder]
    for index, (name, seconds) in enumerate(files):
        n = _frames(seconds, rate)
        if folder in SINGLES:
            recipe, seed, peak = SINGLES[folder]
            samples = _render(recipe(n, rate, seed), rate, peak)
        else:
            recipe, takes = TAKES[folder]
            samples = _render(recipe(n, rate, takes[index]), rate, 0.85)
        before, after = _metadata(folder, name, rate, n, index)
        out.append((f"{folder}/{name}", wav.wave_file(rate, samples, before, after)))
    for retired_folder, name, retired_rate, seconds in RETIRED_SOUNDS:
        if retired_folder != folder:
            continue
        n = _frames(seconds, retired_rate)
        samples = _render(TAKES[folder][0](n, retired_rate, RETIRED_TAKE), retired_rate, 0.85)
        before, after = _metadata(folder, name.split("/")[-1], retired_rate, n, 0)
        out.append((f"{folder}/{name}", wav.wave_file(retired_rate, samples, before, after)))
    return out


def write_folder(out, folder):
    written = []
    for rel, data in folder_sounds(folder):
        path = out / rel
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        written.append(path)
    return written
