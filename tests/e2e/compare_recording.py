# A host's recording against orlavent-render's output of the same input:
# both 16-bit stereo WAV, aligned where they agree best near their onsets,
# compared from half a second into the sound. Exits 0 when the difference
# lies at least the given number of dB below the signal.
#   compare_recording.py RECORDED RENDERED DB
import math, struct, sys, wave
def load(path):
    with wave.open(path, 'rb') as w:
        assert w.getsampwidth() == 2 and w.getnchannels() == 2, path
        data = w.readframes(w.getnframes())
    s = [v / 32768.0 for v in struct.unpack('<%dh' % (len(data) // 2), data)]
    return s[0::2], s[1::2]
hl, hr = load(sys.argv[1])
rl, rr = load(sys.argv[2])
# Aligned where the two agree best near their onsets (quiet first samples
# may round to 0 in one of the 16-bit files and not in the other).
onset = lambda x: next(i for i, v in enumerate(x) if abs(v) > 1e-3)
a, b0 = onset(rl), onset(hl)
start = 24000  # past the first half second of sound
n = min(len(rl) - a, len(hl) - b0 - 64) - start
assert n > 12000, n
ref = [rl[a + start + k] for k in range(n)] + [rr[a + start + k] for k in range(n)]
energy = sum(v * v for v in ref)
def error_at(b):
    got = [hl[b + start + k] for k in range(n)] + [hr[b + start + k] for k in range(n)]
    return sum((x - y) ** 2 for x, y in zip(ref, got))
error = min(error_at(b) for b in range(max(0, b0 - 32), b0 + 33))
ratio = 10 * math.log10(max(error, 1e-20) / energy)
print('host against renderer: difference %.1f dB below the signal' % -ratio)
sys.exit(0 if ratio < -float(sys.argv[3]) else 1)
