// Decoding every catalogue sound with a web platform's own audio decoder, and what it must
// give. Shared by the check in Chromium and the one in the shell's web view.
import assert from 'node:assert/strict';
import { WAVS } from './expected.mjs';

// Runs in the page (passed whole to the page, so it uses nothing from outside itself and holds
// no line comments: the shell's script channel takes one line). Each sound is decoded by a
// context at the file's own rate, so the decoder does not resample.
export async function decodeSoundsInPage(wavs) {
  const out = [];
  for (const w of wavs) {
    const bytes = await (await fetch(w.path)).arrayBuffer();
    const ctx = new OfflineAudioContext(1, 1, w.rate);
    try {
      const buf = await ctx.decodeAudioData(bytes);
      const data = buf.getChannelData(0);
      let peak = 0;
      for (let i = 0; i < data.length; i++) peak = Math.max(peak, Math.abs(data[i]));
      out.push({ path: w.path, length: buf.length, rate: buf.sampleRate, channels: buf.numberOfChannels, peak });
    } catch (e) {
      out.push({ path: w.path, error: String(e) });
    }
  }
  return out;
}

export function checkDecodedSounds(decoded) {
  assert.equal(decoded.length, WAVS.length);
  for (const [i, d] of decoded.entries()) {
    const w = WAVS[i];
    assert.equal(d.error, undefined, `${d.path}: ${d.error}`);
    assert.equal(d.rate, w.rate, d.path);
    assert.equal(d.channels, 1, d.path);
    assert.ok(Math.abs(d.length - w.seconds * w.rate) <= 1, `${d.path}: ${d.length} frames`);
    assert.ok(d.peak > 0.25, `${d.path}: decodes to sound (peak ${d.peak})`);
  }
}
