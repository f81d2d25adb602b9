"""Long replies reach the page whole and unmixed, however many are on their way at once."""

import os
import shutil
import tempfile

from pages import AppFrame
from trackfiles import write_fit

# Every point's figures, and replies read side by side against the same replies read alone.
COMPARE = """
const [ids, rounds, done] = arguments;
const invoke = window.__KESTRIMONDAL__.invoke;
const digest = (points) => {
  let sum = 0;
  for (let i = 0; i < points.length; i++) {
    const p = points[i];
    sum = (sum * 31 + p.lat * 1e6 + p.lon * 1e5 + (p.elevation ?? 0) + Date.parse(p.timestamp) / 1000) % 1e12;
  }
  return `${points.length}:${sum}`;
};
(async () => {
  const alone = [];
  for (const trackId of ids) alone.push(digest(await invoke('get_track_data', { trackId })));
  // Parts taken as they come and parsed only at the end read faster than the shell writes, so a
  // reply's frames arrive in pieces over several turns, between those of the others.
  const parts = async (trackId) => {
    const texts = [];
    const end = await window.__KESTRIMONDAL__.invokeParts('get_track_data', { trackId }, (bytes) => texts.push(bytes));
    const values = texts.map((bytes) => JSON.parse(new TextDecoder().decode(bytes)));
    return end.joined ? [].concat(...values) : values[values.length - 1];
  };
  const sideBySide = [];
  for (let r = 0; r < rounds; r++) {
    for (const read of [(trackId) => invoke('get_track_data', { trackId }), parts]) {
      const replies = await Promise.allSettled(ids.map(read));
      sideBySide.push(replies.map((s) => (s.status === 'fulfilled' ? digest(s.value) : `failed: ${s.reason}`)));
    }
  }
  return { alone, sideBySide };
})().then(done, (e) => done({ error: String(e) }));
"""


def test_long_replies_read_side_by_side_arrive_whole(h):
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    # Long enough that each reply streams in many frames, each larger than the socket holds.
    folder = tempfile.mkdtemp(prefix='rides ')
    try:
        paths = [write_fit(os.path.join(folder, f'ride-{k}.fit'), n=120_000, lat0=40.0 + k, lon0=7.0 + k,
                           step=0.00001, climb=0.01) for k in range(3)]
        ids = [h.invoke('import_file', {'path': p})['id'] for p in paths]
    finally:
        shutil.rmtree(folder)
    result = h.js_async(COMPARE, ids, 4)
    assert 'error' not in result, result
    assert all(d.startswith('120000:') for d in result['alone']), result['alone']
    assert len(set(result['alone'])) == len(ids), result['alone']
    for replies in result['sideBySide']:
        assert replies == result['alone'], (replies, result['alone'])
