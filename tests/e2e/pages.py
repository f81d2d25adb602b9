"""Page objects of the real-window flows: one class per view, holding its selectors and the
steps a user takes in it, so that a flow reads as the user's story and a changed view is
mended in one place. Each takes the flow's harness."""

import time

from harness import Dialogs, Keys


class View:
    root = 'body'

    def __init__(self, h):
        self.h = h

    def wait_shown(self, timeout=15):
        return self.h.wait(self.root, timeout=timeout)

    def shown(self):
        return any(self.h.visible(e) for e in self.h.find_all(self.root))

    def within(self, css):
        return f'{self.root} {css}'

    def texts(self, css):
        """The rendered text of every element matching `css`. WebKitWebDriver reports truncated text
        inside the sidebar's buttons as not displayed, and so as empty; the page's own reading is not."""
        return self.h.js('return [...document.querySelectorAll(arguments[0])].map((e) => e.innerText.trim())', css)


class AppFrame(View):
    """The page as a whole: painted once the entry element has content."""
    root = '#root'

    def wait_painted(self, timeout=15):
        return self.h.wait(f'{self.root} > *', timeout=timeout)


class Sidebar(View):
    """The left-hand column: open tracks, recent files, the Import, Help and Settings buttons."""
    root = '[data-slot="sidebar"]'

    def toggle(self):
        self.h.click('[data-slot="sidebar-trigger"]')

    def import_file(self, *paths, label='Import'):
        """Imports `paths` as a user would through the Import button and the open dialog."""
        self.h.dialogs.answer(Dialogs.open(*paths))
        self.h.click(self.h.by_text(label, self.within('button')))

    def file_names(self):
        return [self.h.text(e) for e in self.h.find_all(self.within('[data-slot="sidebar-menu-button"]'))]

    def track_names(self):
        """The names of the open tracks, in the sidebar's order."""
        return self.texts(self.within('[data-testid="sidebar-file-name"]'))

    def wait_tracks(self, names, timeout=15):
        self.h.wait_until(lambda: self.track_names() == list(names), f'the open tracks {names}', timeout)

    def row(self, index, inner=''):
        """The CSS of the index-th open track's row (from 0), or of an element inside it."""
        return self.within(f'[data-testid="sidebar-file-row"]:nth-of-type({index + 1}) {inner}').strip()

    def selected_name(self):
        css = self.within('[data-slot="sidebar-menu-button"][data-active="true"] [data-testid="sidebar-file-name"]')
        names = self.texts(css)
        return names[0] if names else None

    def select(self, index):
        self.h.click(self.row(index, '[data-testid="sidebar-file-name"]'))

    def close(self, index):
        """The row's close button shows only under the pointer, as for a person."""
        self.h.hover(self.row(index))
        button = self.row(index, 'button[data-slot="button"]')
        self.h.wait_until(lambda: self.h.js('return getComputedStyle(document.querySelector(arguments[0])).opacity',
                                            button) == '1', 'the close button to show')
        self.h.click(button)

    def recent_names(self):
        return self.texts('[data-testid="recent-file"]')

    def reopen(self, name, *paths):
        """Clicks the recent entry `name` and picks `paths` in the dialog (none: cancels it)."""
        self.h.dialogs.answer(Dialogs.open(*paths) if paths else Dialogs.cancel('open'))
        index = self.recent_names().index(name)
        self.h.click(self.within(f'[data-testid="recent-file"]:nth-of-type({index + 1})'))


class MainArea(View):
    """The main area: the drop box, the selection prompt or the selected track."""
    root = '[data-testid="main-content"]'

    def view(self):
        """'empty', 'prompt', 'loading', 'error' or 'track'."""
        for name, css in (('empty', '[data-testid="empty-state"]'), ('prompt', '[data-testid="select-prompt"]'),
                          ('loading', '[data-testid="track-loading"]'), ('error', '[data-testid="track-error"]'),
                          ('track', '[data-tour="map-area"]')):
            if self.h.exists(self.within(css)):
                return name
        return None

    def wait_view(self, name, timeout=15):
        self.h.wait_until(lambda: self.view() == name, f'the main area to show {name}', timeout)

    def title(self):
        titles = self.texts(self.within('[data-testid="track-title"]'))
        return titles[0] if titles else None

    def import_button(self):
        return self.h.by_text('Import GPX or FIT Files', self.within('button'))


def overlay_points(h, css, inset=10):
    """Where clicks land on the first shown element matching `css`, once it stands still: points
    just inside the corners of its box (past their rounding) and its centre, and the centre of
    every part of the map (tiles, line, markers, controls, credits) that lies under it. Each is
    {x, y, over_map, inside: the element a click there reaches is the overlay or within it, hit:
    that element's tag}. The map's parts that let the pointer through (the line's canvas) are
    made to take it while the points are looked at, so a part drawn above the overlay is found
    too. None while nothing matching is shown or it still moves in."""
    return h.js("""
        const [css, inset] = arguments;
        const o = [...document.querySelectorAll(css)].find((e) => e.getClientRects().length > 0);
        const area = document.querySelector('[data-tour="map-area"]');
        if (!o || !area || o.getAnimations({ subtree: true }).some((a) => a.playState === 'running')) return null;
        const r = o.getBoundingClientRect(), m = area.getBoundingClientRect();
        const points = [[r.left + inset, r.top + inset], [r.right - inset, r.top + inset],
          [r.left + inset, r.bottom - inset], [r.right - inset, r.bottom - inset],
          [(r.left + r.right) / 2, (r.top + r.bottom) / 2]];
        for (const part of area.querySelectorAll('*')) {
          const p = part.getBoundingClientRect();
          const left = Math.max(p.left, r.left, m.left), right = Math.min(p.right, r.right, m.right);
          const top = Math.max(p.top, r.top, m.top), bottom = Math.min(p.bottom, r.bottom, m.bottom);
          if (right - left >= 2 && bottom - top >= 2) points.push([(left + right) / 2, (top + bottom) / 2]);
        }
        const style = document.createElement('style');
        style.textContent = '[data-tour="map-area"] * { pointer-events: auto !important; }';
        document.head.append(style);
        try {
          const seen = new Set();
          return points.filter(([x, y]) => {
            const key = Math.round(x / 2) + ',' + Math.round(y / 2);
            return !seen.has(key) && seen.add(key);
          }).map(([x, y]) => {
            const hit = document.elementFromPoint(x, y);
            return { x, y, over_map: x > m.left && x < m.right && y > m.top && y < m.bottom,
                     inside: !!hit && o.contains(hit), hit: hit ? hit.tagName + '.' + String(hit.className?.baseVal ?? hit.className).slice(0, 40) : null };
          });
        } finally {
          style.remove();
        }
    """, css, inset)


class Toasts(View):
    """The toast area: each toast as [kind, title, description], kind 'plain' for a toast of no
    type. Toasts go after a few seconds, so `record()` notes every toast from then on, and
    `seen()` lists them in order of appearance."""
    root = '[data-sonner-toaster]'

    READ = """
        const read = (t) => [t.getAttribute('data-type') || 'plain',
          (t.querySelector('[data-title]') || {}).textContent || '',
          (t.querySelector('[data-description]') || {}).textContent || ''];
    """

    def all(self):
        """The toasts shown now."""
        return self.h.js(self.READ + "return [...document.querySelectorAll('[data-sonner-toast]')].map(read);")

    def record(self, changes=False):
        """With `changes`, a toast that turns into another in place (a loading toast replaced by
        its id) is noted again each time it changes."""
        self.h.js(self.READ + """
            const changes = arguments[0];
            window.__toastsSeen = [];
            const seen = new Map();
            const note = () => document.querySelectorAll('[data-sonner-toast]').forEach((t) => {
              const now = read(t);
              const key = JSON.stringify(now);
              if (seen.has(t) && (!changes || seen.get(t) === key)) return;
              seen.set(t, key);
              window.__toastsSeen.push(now);
            });
            new MutationObserver(note).observe(document.body, { childList: true, subtree: true, characterData: true,
                                                                attributes: true });
        """, changes)

    def seen(self):
        return self.h.js('return window.__toastsSeen || []')

    def wait_settled(self, title, timeout=15):
        """Waits until the toast titled `title` has finished coming in, as a screenshot should show
        it: mounted, fully opaque, nothing left moving in the toast area (a toast going or one
        changing in place moves the others), and in the same place at two looks in a row."""
        last = [None]

        def settled():
            box = self.h.js(self.READ + """
                const title = arguments[0];
                const t = [...document.querySelectorAll('[data-sonner-toast]')].find((e) => read(e)[1] === title);
                const area = document.querySelector('[data-sonner-toaster]');
                if (!t || t.getAttribute('data-mounted') !== 'true' || getComputedStyle(t).opacity !== '1' ||
                    area.getAnimations({ subtree: true }).some((a) => a.playState === 'running')) return null;
                const r = t.getBoundingClientRect();
                return [r.left, r.top, r.width, r.height].join();
            """, title)
            still, last[0] = box is not None and box == last[0], box
            return still
        return self.h.wait_until(settled, f'the toast {title!r} to settle', timeout)

    def wait_seen(self, n, timeout=15):
        return self.h.wait_until(lambda: len(self.seen()) >= n and self.seen(), f'{n} toasts', timeout)

    def click_action(self, label, timeout=15):
        """Clicks the action button `label` of a toast shown now."""
        self._click_still(self.READ + """
            const b = [...document.querySelectorAll('[data-sonner-toast][data-mounted="true"] button[data-button]')]
              .find((e) => e.textContent.trim() === arguments[0]);
        """, label, f'the toast action {label!r}', timeout)

    def close(self, title, timeout=15):
        """Clicks the close control of the toast titled `title`."""
        self._click_still(self.READ + """
            const t = [...document.querySelectorAll('[data-sonner-toast][data-mounted="true"]')]
              .find((e) => read(e)[1] === arguments[0]);
            const b = t && t.querySelector('button[data-close-button]');
        """, title, f'the close control of the toast {title!r}', timeout)

    def _click_still(self, find, arg, what, timeout):
        """Clicks the button `find` leaves in `b`. A toast slides in, and goes after a few seconds
        unless the pointer is over it: the pointer goes there as soon as the button is found, and
        clicks once it stands still."""
        find += """
            if (!b) return null;
            const r = b.getBoundingClientRect();
            return [b, [r.left, r.top, r.width, r.height].join()];
        """
        last = [None]

        def still():
            found = self.h.js(find, arg)
            box = found and found[1]
            if box is not None and last[0] is None:
                self.h.hover(found[0])   # the pointer over the toasts holds them
            ready, last[0] = box is not None and box == last[0], box
            return ready and found[0]
        self.h.click(self.h.wait_until(still, f'{what} to stand still', timeout))

    def wait(self, title, timeout=15):
        """Waits for a toast with this title among those shown; answers its kind."""
        def shown():
            kinds = [kind for kind, text, _ in self.all() if text == title]
            return kinds[0] if kinds else None
        return self.h.wait_until(shown, f'the toast {title!r}', timeout)


class SpikePanel(View):
    """The spike tool's panel at the right of the map: sensitivity, Detect, the candidates and
    Remove All. The slider is moved by its keys, as with a keyboard."""
    root = '[data-testid="spike-panel"]'

    def max_speed(self):
        return self.h.text(self.within('[data-testid="spike-max-speed"]'))

    def slide(self, *keys):
        # Focused rather than clicked: a press on the track would move the thumb to the pointer.
        self.h.js('document.querySelector(arguments[0]).focus()', self.within('[role="slider"]'))
        for key in keys:
            self.h.keys(key)

    def sensitivity(self):
        return int(self.h.attr(self.within('[role="slider"]'), 'aria-valuenow'))

    def detect(self, label='Detect Spikes'):
        self.h.click(self.h.by_text(label, self.within('button')))

    def header_boxes(self):
        """The boxes of the sensitivity label and of the speed beside it, [left, top, right,
        bottom] each, and how many lines the speed takes."""
        return self.h.js("""
            const value = document.querySelector(arguments[0]);
            const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
            const range = document.createRange();
            range.selectNodeContents(value);
            const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
            return { label: box(value.previousElementSibling), value: box(value), lines };
        """, self.within('[data-testid="spike-max-speed"]'))

    def rows(self):
        """Each candidate as (point index, speed text, ticked)."""
        return self.h.js("""
            return [...document.querySelectorAll(arguments[0])].map((r) => [
              Number(r.dataset.pointIndex),
              r.querySelector('[data-testid="spike-speed"]').textContent,
              r.dataset.excluded === 'false']);
        """, self.within('[data-testid="spike-row"]'))

    def wait_rows(self, indices, timeout=15):
        self.h.wait_until(lambda: [r[0] for r in self.rows()] == list(indices), f'the candidates {indices}', timeout)

    def toggle(self, index):
        self.h.click(self.within(f'[data-testid="spike-row"][data-point-index="{index}"] button[role="checkbox"]'))

    def summary(self):
        return self.h.text(self.within('[data-testid="spike-summary"]'))

    def empty_text(self):
        return self.h.text(self.within('[data-testid="spike-empty"]'))

    def remove_all(self):
        self.h.click(self.h.by_text('Remove All', self.within('button')))

    def remove_all_twice_at_once(self):
        """Two clicks on Remove All in one go, the second long before the removal can answer."""
        self.h.js('const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent === "Remove All");'
                  'b.click(); b.click();', self.within('button'))


class ExportMenu(View):
    """The Export button of the track header and its two-entry menu."""
    root = '[data-tour="export-button"]'

    def button_text(self):
        return self.h.text(self.within('button'))

    def export(self, entry, answer):
        """Picks `entry` ('GPX (.gpx)' or 'FIT (.fit)') and answers the save dialog with `answer`
        (Dialogs.save(path) or Dialogs.cancel('save')). A click on the button opens nothing while
        it is still disabled after the last export's toast came up, nor while the last menu is
        still fading out (the page takes no pointer until it is gone)."""
        self.h.dialogs.answer(answer)
        button = self.within('button')
        self.h.wait_until(lambda: self.h.js(
            'return !document.querySelector(\'[data-slot="dropdown-menu-content"]\')'
            ' && getComputedStyle(document.body).pointerEvents !== "none";'), 'the last menu gone')
        self.h.wait_until(lambda: self.h.attr(button, 'disabled') is None, 'the Export button enabled')
        self.h.click(button)
        self.h.click(self.h.by_text(entry, '[data-slot="dropdown-menu-item"]'))

    def reveal_from_toast(self):
        Toasts(self.h).click_action('Open in Finder')


class Toolbar(View):
    """The editing toolbar; each tool button's wrapper carries its tool id."""
    root = '[data-tour="editing-toolbar"]'

    undo_button = '[data-tour="editing-toolbar"] button[aria-label^="Undo"]'
    redo_button = '[data-tour="editing-toolbar"] button[aria-label^="Redo"]'

    def choose(self, tool):
        self.h.click(f'[data-tour-tool="{tool}"] button')

    def active(self):
        """The id of the tool whose button is pressed, or None."""
        return self.h.js('const b = document.querySelector("[data-tour-tool] button[aria-pressed=true]");'
                         'return b ? b.closest("[data-tour-tool]").dataset.tourTool : null;')

    def help_badge(self, tool):
        return self.h.find(f'[data-tour-tool="{tool}"] button[title^="Help"]')

    def undo_label(self):
        return self.h.attr(self.undo_button, 'aria-label')

    def redo_label(self):
        return self.h.attr(self.redo_button, 'aria-label')

    def undo_enabled(self):
        return self.h.attr(self.undo_button, 'disabled') is None

    def redo_enabled(self):
        return self.h.attr(self.redo_button, 'disabled') is None

    def undo(self):
        self.h.click(self.undo_button)

    def redo(self):
        self.h.click(self.redo_button)

    def tooltip(self, button):
        """The tooltip shown while the pointer rests on the Undo or Redo button."""
        self.h.hover(button)
        return self.h.text(self.h.wait('[data-slot="tooltip-content"]'))


class EditBar(View):
    """The card under the toolbar that tells what Apply will do, with Cancel and Apply."""
    root = '[data-testid="selection-stats"]'

    def count(self):
        return self.h.text(self.within('[data-testid="selection-count"]'))

    def points(self):
        """The card's point count as a number."""
        return int(self.count().split()[0])

    def description(self):
        return self.h.text(self.within('[data-testid="selection-description"]'))

    def distance(self):
        found = self.h.find_all(self.within('[data-testid="selection-distance"]'))
        return self.h.text(found[0]) if found else None

    def summary(self):
        return self.h.text(self.root)

    def apply(self):
        self.h.click(self.h.by_text('Apply', self.within('button')))

    def apply_twice_at_once(self):
        """Two clicks on Apply in one go, the second long before the first edit can answer."""
        self.h.js('const b = [...document.querySelectorAll(arguments[0])].find((e) => e.textContent === "Apply");'
                  'b.click(); b.click();', self.within('button'))

    def cancel(self):
        self.h.click(self.h.by_text('Cancel', self.within('button')))


class TrackView(View):
    """The selected track's map and charts, as painted again after an edit or a change of track."""
    root = '[data-tour="map-area"]'

    # The newest track operation's times and the first paints after its answer (or after the page
    # started, before any operation): null until the map line and a chart set of `points` points
    # have been painted.
    _TIMES = """
        const [points] = arguments;
        const last = (name) => performance.getEntriesByName(name).at(-1);
        const sent = last('track-operation-sent'), answered = last('track-operation-answered');
        const since = answered && sent && answered.startTime >= sent.startTime ? answered.startTime : 0;
        const after = (e) => e.startTime >= since;
        const line = performance.getEntriesByName('map-line-drawn').find(after);
        const charts = performance.getEntriesByName('charts-painted').find((e) => after(e) && e.detail.points === points);
        if (!line || !charts) return null;
        return { sent: sent ? sent.startTime : null, answered: since,
                 painted: Math.max(line.startTime, charts.startTime) };
    """

    def paint_times(self, points):
        return self.h.js(self._TIMES, points)

    def wait_painted(self, points, timeout=15):
        return self.h.wait_until(lambda: self.paint_times(points), f'{points} points painted', timeout)

    def settle(self, timeout=15):
        """Waits for the map to stop moving after it fitted the track: its panes stay put a while."""
        seen = []

        def still():
            seen.append(self.h.js('return [...document.querySelectorAll(".leaflet-map-pane, .leaflet-tile-container")]'
                                  '.map((e) => e.style.transform).join(" ")'
                                  ' + document.querySelector(".leaflet-container").className;'))
            return len(seen) >= 4 and len(set(seen[-4:])) == 1
        self.h.wait_until(still, 'the map to settle', timeout)


def value_axis_meetings(h, card, unit='m'):
    """The value axis of the chart in the card (a CSS selector) as drawn: its tick labels, and
    every place where the unit written along it meets one of them (text, label box, unit box),
    boxes as [left, top, right, bottom] in window pixels."""
    drawn = h.js("""
        const card = document.querySelector(arguments[0]);
        const box = (e) => { const r = e.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
        const unit = [...card.querySelectorAll('.recharts-label')].find((e) => e.textContent === arguments[1]);
        return {
          unit: unit ? box(unit) : null,
          values: [...card.querySelectorAll('.recharts-yAxis-tick-labels .recharts-cartesian-axis-tick-value')].map((e) => [e.textContent, box(e)]),
        };""", card, unit)
    assert drawn['unit'], f'no unit along the value axis in {card}'
    ux0, uy0, ux1, uy1 = drawn['unit']
    meetings = [(text, b, drawn['unit']) for text, b in drawn['values']
                if not (b[2] <= ux0 or b[0] >= ux1 or b[3] <= uy0 or b[1] >= uy1)]
    return [text for text, _ in drawn['values']], meetings


class Charts(View):
    """The charts under the map, one card per chart named by its data key. A chart's plot starts
    right of the value axis (as wide as its labels need, at least 45 pixels; the plot box says
    where in data-plot-left) and ends 10 pixels before its right edge; the track's points stand
    evenly across it."""
    root = '[data-tour="charts-area"]'
    PLOT_RIGHT = 10

    def card(self, key):
        return f'{self.root} [data-chart-channel="{key}"]'

    def wait_painted(self, timeout=60):
        self.h.wait(f'{self.root} .recharts-area-curve', visible=False, timeout=timeout)
        return self.h.wait_until(lambda: [m for m in self.h.marks() if m['name'] == 'charts-painted'],
                                 'the charts to be painted', timeout)

    def keys(self):
        return [self.h.attr(e, 'data-chart-channel') for e in self.h.find_all(f'{self.root} [data-chart-channel]')]

    def _plot_rect(self, key, reveal=False):
        return self.h.js("""
            const [css, reveal] = arguments;
            const plot = document.querySelector(css + ' [data-testid^="chart-plot-"]');
            if (reveal) plot.scrollIntoView({ block: 'nearest' });
            const r = plot.getBoundingClientRect();
            return { left: r.left, top: r.top, width: r.width, height: r.height,
                     plot_left: Number(plot.getAttribute('data-plot-left')) };
        """, self.card(key), reveal)

    def point_x(self, key, i, n):
        """Where point i of n stands across the chart's plot, in window pixels."""
        r = self._plot_rect(key)
        return r['left'] + r['plot_left'] + i / (n - 1) * (r['width'] - r['plot_left'] - self.PLOT_RIGHT)

    def _pointer(self, key, i, n, press):
        r = self._plot_rect(key, reveal=True)
        x = r['left'] + r['plot_left'] + i / (n - 1) * (r['width'] - r['plot_left'] - self.PLOT_RIGHT)
        actions = [{'type': 'pointerMove', 'origin': 'viewport', 'x': int(round(x)), 'y': int(r['top'] + 60),
                    'duration': 0}]
        if press:
            actions += [{'type': 'pointerDown', 'button': 0}, {'type': 'pointerUp', 'button': 0}]
        self.h.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                          'actions': actions})

    def pointer_to_point(self, key, i, n):
        self._pointer(key, i, n, press=False)

    def click_point(self, key, i, n):
        self._pointer(key, i, n, press=True)

    def pointer_to_window(self, x, y):
        self.h.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                          'actions': [{'type': 'pointerMove', 'origin': 'viewport', 'x': int(x), 'y': int(y),
                                       'duration': 0}]})

    def map_marker_centre(self, stroke):
        """The window position of the map's circle marker outlined in `stroke`."""
        return self.h.js("""
            const path = document.querySelector(`.leaflet-overlay-pane path[stroke="${arguments[0]}"]`);
            const r = path.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        """, stroke)

    def map_hover_lines(self):
        """The x of each chart's mark of a point hovered on the map, by data key."""
        return self._per_card("""
            const l = card.querySelector('.chart-map-hover-line');
            if (!l) return null;
            const r = l.getBoundingClientRect();
            return r.left + r.width / 2;""")

    def pointer_away(self):
        self.h.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                          'actions': [{'type': 'pointerMove', 'origin': 'viewport', 'x': 2, 'y': 2, 'duration': 0}]})

    def _per_card(self, script):
        return self.h.js("""
            const [root, pick] = arguments;
            const found = {};
            for (const card of document.querySelectorAll(root + ' [data-chart-channel]')) {
              const v = new Function('card', pick)(card);
              if (v !== null && v !== undefined) found[card.getAttribute('data-chart-channel')] = v;
            }
            return found;
        """, self.root, script)

    def cursors(self):
        """The x of each chart's hover cursor, by data key."""
        return self._per_card("""
            const c = card.querySelector('.chart-hover-cursor');
            if (!c) return null;
            const r = c.getBoundingClientRect();
            return r.left + r.width / 2;""")

    def tooltips(self):
        """The lines of each chart's tooltip that shows, by data key."""
        return self._per_card("""
            const t = card.querySelector('[data-testid="chart-tooltip"]');
            return t ? [...t.children].map((e) => e.textContent) : null;""")

    def bands(self):
        """The left and right x of each chart's highlighted stretch, by data key."""
        return self._per_card("""
            const b = card.querySelector('.recharts-reference-area path, .recharts-reference-area rect');
            if (!b) return null;
            const r = b.getBoundingClientRect();
            return [r.left, r.right];""")

    def stats(self, key):
        return self.h.text(f'{self.card(key)} [data-testid="chart-stats-{key}"]')

    def curve(self, key):
        """The number of pieces of the chart's curve, the plot's width, and the x of its highest
        point (both x in window pixels)."""
        return self.h.js("""
            const card = document.querySelector(arguments[0]);
            const path = card.querySelector('.recharts-area-curve');
            const box = card.querySelector('[data-testid^="chart-plot-"]'), plot = box.getBoundingClientRect();
            const svg = card.querySelector('svg.recharts-surface').getBoundingClientRect();
            const pieces = path.getAttribute('d').split('C').slice(1);
            let top = null;
            for (const p of pieces) {
              const xy = p.split(/[ ,]+/).filter(Boolean).map(Number);
              const x = xy[xy.length - 2], y = xy[xy.length - 1];
              if (top === null || y < top.y) top = { x, y };
            }
            const left = Number(box.getAttribute('data-plot-left'));
            return { pieces: pieces.length, width: plot.width - left - arguments[1], topX: top ? svg.left + top.x : null };
        """, self.card(key), self.PLOT_RIGHT)

    def scroll_top(self):
        return self.h.js('return document.querySelector(arguments[0]).scrollTop', self.root)

    def scroll_room(self):
        return self.h.js('const a = document.querySelector(arguments[0]); return a.scrollHeight - a.clientHeight',
                         self.root)

    def card_offset(self, key):
        """How far the card's top lies below the top of the charts area's visible part."""
        return self.h.js("""
            const area = document.querySelector(arguments[0]);
            const card = document.querySelector(arguments[1]);
            return card.getBoundingClientRect().top - area.getBoundingClientRect().top - area.clientTop;
        """, self.root, self.card(key))

    def choose_map_channel(self, label):
        self.h.click(self.h.by_text(label, '[data-testid="gradient-channel-bar"] button'))


class TrackHeader(View):
    """The selected track's header and what hangs from it: the title, the information button
    with its popover of details (a click on a row opens that row's editor; the popover lives
    outside the header, in a layer of its own) and the figures of the stats bar."""
    root = '[data-testid="main-content"] header'
    popover = '[data-testid="metadata-popover"]'
    rows = ('name', 'type', 'date', 'description')
    editors = {'name': '[data-testid="metadata-name-input"]', 'description': '[data-testid="metadata-description-input"]',
               'date': '[data-testid="metadata-start-time-input"]'}
    shift_field = '[data-testid="metadata-shift-input"]'
    shift_button = '[data-testid="metadata-shift-apply"]'
    # The parts of the date editor in the order the window's language (en-US) lays them out; the
    # arrow keys step the part in focus and move between parts, as a person would.
    DATE_PARTS = ('month', 'day', 'year', 'hour', 'minute', 'meridiem')

    def _text(self, css):
        found = self.texts(css)
        # Dates carry a narrow or no-break space before AM/PM.
        return ' '.join(found[0].replace('\u202f', ' ').replace('\xa0', ' ').split()) if found else None

    def title(self):
        return self._text(self.within('[data-testid="track-title"]'))

    def stat(self, key):
        """A figure of the stats bar: 'distance', 'duration', 'elevation' or 'activity'."""
        return self._text(f'[data-testid="stat-{key}-value"]')

    def is_open(self):
        """Open, rather than still fading out after it was closed."""
        return self.h.exists(f'{self.popover}[data-state="open"]')

    def open(self):
        if not self.is_open():
            self.h.click(self.within('[data-testid="metadata-button"]'))
        self.h.wait(self.popover)

    def close(self):
        """Escape, with the focus in the popover and no editor open, closes it."""
        self.h.keys(Keys.ESCAPE)
        self.h.wait_gone(self.popover)

    def row(self, row):
        """What a row shows, with its editor closed: None while the editor is open."""
        return self._text(f'{self.popover} [data-testid="metadata-{row}"]')

    def wait_row(self, row, text, timeout=15):
        self.h.wait_until(lambda: self.row(row) == text, f'the {row} row to read {text!r}', timeout)

    def editing(self, row):
        """True while the row's editor is open and has the focus."""
        return self.h.js('const e = document.activeElement; return !!e && e.matches(arguments[0]) && !e.disabled',
                         self.editors[row])

    def start_editing(self, row):
        self.open()
        self.h.click(f'{self.popover} [data-testid="metadata-{row}"]')
        if row != 'type':
            self.h.wait_until(lambda: self.editing(row), f'the {row} editor to take the focus')

    def refocus(self, row):
        """Clicks back into an editor that was left open."""
        self.h.click(f'{self.popover} {self.editors[row]}')
        self.h.wait_until(lambda: self.editing(row), f'the {row} editor to take the focus')

    def retype(self, text):
        """Replaces the text of the open name or description editor, keys only."""
        self.h.keys((Keys.CONTROL, 'a'), Keys.BACKSPACE, *([text] if text else []))

    def commit(self):
        self.h.keys(Keys.ENTER)

    def cancel(self):
        self.h.keys(Keys.ESCAPE)

    def leave_editor(self):
        """Clicks the popover's counts, which take no focus, so that the open editor loses it."""
        self.h.click(f'{self.popover} [data-testid="metadata-points"]')

    def wait_closed(self, row, timeout=15):
        self.h.wait(f'{self.popover} [data-testid="metadata-{row}"]', timeout=timeout)

    def rename(self, text):
        self.start_editing('name')
        self.retype(text)
        self.commit()
        self.wait_closed('name')

    def describe(self, text):
        self.start_editing('description')
        self.retype(text)
        self.commit()
        self.wait_closed('description')

    def remove_description(self):
        self.open()
        self.h.click(f'{self.popover} [data-testid="metadata-description-remove"]')

    def row_cut_off(self, row):
        """Whether the row's value is cut off: wider than its box, or past the popover's edge."""
        return self.h.js(
            'const row = document.querySelector(arguments[0]), pop = document.querySelector(arguments[1]);'
            'const text = row.querySelector("span"), r = row.getBoundingClientRect(), p = pop.getBoundingClientRect();'
            'return text.scrollWidth > text.clientWidth || r.left < p.left || r.right > p.right;',
            f'{self.popover} [data-testid="metadata-{row}"]', self.popover)

    def type_choices(self):
        """The open type list as [label, picked]."""
        return self.h.js('return [...document.querySelectorAll("[role=option]")]'
                         '.map((o) => [o.textContent.trim(), o.getAttribute("aria-selected") === "true"])')

    def open_type_list(self):
        self.start_editing('type')
        self.h.wait('[role="listbox"]')
        self.h.wait_until(lambda: self.type_choices(), 'the type list')

    def choose_type(self, label):
        """Picks a type in the list, opening the list first unless it is open."""
        if not self.h.exists('[role="listbox"]'):
            self.open_type_list()
        self.h.click(self.h.by_text(label, '[role="option"]'))
        self.h.wait_gone('[role="listbox"]')
        self.wait_closed('type')

    def date_editor_value(self):
        """The open date editor's value as the page reads it ('' while its entry is incomplete)."""
        return self.h.js('const e = document.querySelector(arguments[0]); return e ? e.value : null',
                         self.editors['date'])

    def step_date(self, **steps):
        """In the open date editor, steps parts up (or down, for negative counts) with the arrow
        keys, e.g. step_date(month=1, minute=5); the focus starts on the first part."""
        keys, at = [], 0
        for i, part in enumerate(self.DATE_PARTS):
            n = steps.pop(part, 0)
            if n:
                keys += [Keys.RIGHT] * (i - at) + [Keys.UP if n > 0 else Keys.DOWN] * abs(n)
                at = i
        assert not steps, f'no such date parts: {steps}'
        self.h.keys(*keys)

    def erase_date_part(self):
        """Backspace on the part in focus leaves the date editor's entry incomplete."""
        self.h.keys(Keys.BACKSPACE)

    def shift_text(self):
        return self.h.js('return document.querySelector(arguments[0]).value', self.shift_field)

    def can_shift(self):
        return self.h.attr(self.shift_button, 'disabled') is None

    def type_shift(self, text):
        self.open()
        self.h.click(self.shift_field)
        self.h.keys((Keys.CONTROL, 'a'), Keys.BACKSPACE, *([text] if text else []))

    def apply_shift(self, by_enter=False):
        if by_enter:
            self.h.click(self.shift_field)
            self.h.keys(Keys.ENTER)
        else:
            self.h.click(self.shift_button)


class MergeBar(View):
    """The merge tool's bar under the toolbar: the pairing prompt, then the preview of the pair
    with its type toggle, point count and channels, Cancel and Merge."""
    root = '[data-testid="merge-preview-bar"]'
    prompt = '[data-testid="merge-prompt"]'
    toggle_button = '[data-testid="merge-type-toggle"]'
    merge_button = '[data-testid="merge-button"]'

    def prompt_text(self):
        return self.h.text(self.prompt) if self.h.exists(self.prompt) else None

    def wait_prompt(self, timeout=15):
        return self.h.wait_until(lambda: self.prompt_text(), 'the pairing prompt', timeout)

    def wait_previewed(self, timeout=30):
        """Until the preview has arrived; answers the merge type shown."""
        self.h.wait(self.within(self.toggle_button), timeout=timeout)
        return self.merge_type()

    def merge_type(self):
        return self.h.text(self.within(self.toggle_button))

    def toggle(self):
        self.h.click(self.within(self.toggle_button))

    def names(self):
        return self.texts(self.within('.truncate'))

    def summary(self):
        """The second line: the point count and the channel lists, each as shown."""
        return self.texts(self.within('[data-testid="merge-preview-summary"] > span'))

    def merge_enabled(self):
        return self.h.attr(self.within(self.merge_button), 'disabled') is None

    def merge(self):
        self.h.wait_until(self.merge_enabled, 'Merge to be enabled')
        self.h.click(self.within(self.merge_button))

    def cancel(self):
        self.h.click(self.h.by_text('Cancel', self.within('button')))


class MergeOverlays(View):
    """The preview's lines on the map and the box at its top right that switches them."""
    root = '[data-testid="merge-overlay-legend"]'
    canvas = 'canvas.merge-lines-canvas'

    def switch(self, label):
        self.h.click(self.h.find(f'{self.root} button[aria-label="{label}"]'))

    def line_on(self, label):
        return self.h.attr(f'{self.root} button[aria-label="{label}"]', 'aria-checked') == 'true'

    def hues(self):
        """How many pixels of the lines' canvas show each line's colour: primary blue, secondary
        orange, merged green."""
        return self.h.js("""
            const canvas = document.querySelector(arguments[0]);
            if (!canvas || !canvas.width) return null;
            const d = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
            const count = { primary: 0, secondary: 0, merged: 0 };
            for (let i = 0; i < d.length; i += 4) {
              const [r, g, b, a] = [d[i], d[i + 1], d[i + 2], d[i + 3]];
              if (a < 100) continue;
              if (b > r + 40 && b > g) count.primary++;
              else if (r > b + 80 && r > g) count.secondary++;
              else if (g > r + 40 && g > b) count.merged++;
            }
            return count;
        """, self.canvas)


class ComparisonCharts(View):
    """The charts of the merge preview's two tracks, one card per channel in place of the track
    charts."""
    root = '[data-testid="merge-comparison-charts"]'

    def keys(self):
        return [self.h.attr(e, 'data-comparison-channel') for e in self.h.find_all('[data-comparison-channel]')]

    def headings(self):
        return self.texts('[data-comparison-channel] > div:first-child')

    def lines(self, key):
        """Each drawn line of a card as [stroke, dash, first x, last x], x in window pixels."""
        return self.h.js("""
            const card = document.querySelector(`[data-comparison-channel="${arguments[0]}"]`);
            return [...card.querySelectorAll('.recharts-line-curve')].filter((p) => p.getAttribute('d'))
              .map((p) => {
                const box = p.getBoundingClientRect();
                return [p.getAttribute('stroke'), p.getAttribute('stroke-dasharray'), box.left, box.right];
              });
        """, key)

    def legend(self, key):
        return self.texts(f'[data-comparison-channel="{key}"] .recharts-legend-item-text')

    def hover(self, key, fx):
        """The pointer over the chart at a fraction of its width; answers the tooltip's lines."""
        plot = f'[data-testid="comparison-plot-{key}"]'
        self.h.js("document.querySelector(arguments[0]).scrollIntoView({ block: 'nearest' })", plot)
        self.h.hover(plot, fx=fx, fy=0.5)
        tooltip = f'[data-comparison-channel="{key}"] [data-testid="comparison-tooltip"]'
        self.h.wait(tooltip)
        return self.texts(f'{tooltip} > div')


class OnboardingDialog(View):
    """The welcome dialog (and the post-tour dialog, which shares its card): a title, a text and
    buttons, one of which must be chosen."""
    root = '[data-slot="onboarding-dialog"]'

    def title(self):
        return self.h.text(self.within('h2'))

    def description(self):
        return self.h.text(self.within('p'))

    def buttons(self):
        return [self.h.text(e) for e in self.h.find_all(self.within('button'))]

    def choose(self, label):
        self.h.click(self.h.by_text(label, self.within('button')))
        self.h.wait_gone(self.root)


class SettingsDialog(View):
    """The settings card over the dimmed window: language, analytics consent, settings import."""
    root = '[data-testid="settings-card"]'
    toggle_css = '[data-testid="settings-analytics-toggle"]'
    retry_css = '[data-testid="settings-analytics-retry"]'
    select_css = '#settings-language-select'

    def open(self, label='Settings'):
        """Opens it from the sidebar's button and waits until the stored consent has been read."""
        self.h.click(self.h.by_text(label, Sidebar.root + ' button'))
        self.wait_shown()
        self.h.wait_until(lambda: not self.consent_busy(), 'the consent to be read')

    def title(self):
        return self.texts(self.within('h2'))[0]

    def language(self):
        return self.texts(self.select_css)[0]

    def choose_language(self, name):
        self.h.click(self.select_css)
        option = self.h.by_text(name, '[role="option"]')
        self.h.click(option)
        self.h.wait_gone('[role="listbox"]')

    def analytics_on(self):
        return self.h.attr(self.toggle_css, 'aria-checked') == 'true'

    def enabled(self, css):
        """Takes input: neither disabled nor held while its own save runs (held, it keeps the focus)."""
        return self.h.js('const e = document.querySelector(arguments[0]);'
                         'return !!e && !e.disabled && e.getAttribute("aria-disabled") !== "true"', css)

    def consent_busy(self):
        return not self.enabled(self.toggle_css)

    def set_analytics(self, on):
        """Ticks or unticks the box and waits until the save has ended, whichever way."""
        self.h.click(self.toggle_css)
        self.h.wait_until(lambda: not self.consent_busy(), 'the consent save to end')
        return self.analytics_on() == on

    def alert(self):
        texts = self.texts(self.within('[role="alert"] p'))
        return texts[0] if texts else None

    def retry(self):
        self.h.click(self.retry_css)
        self.h.wait_until(lambda: not self.consent_busy(), 'the retry to end')

    def import_settings(self, answer, label='Import previous settings'):
        """Clicks the import with `answer` queued for the folder dialog; waits until it ended."""
        self.h.dialogs.answer(answer)
        self.h.click(self.h.by_text(label, self.within('button')))
        self.h.wait_until(lambda: not self.h.dialogs.pending() and not self.consent_busy(), 'the import to end')

    def close(self, label='Close'):
        self.h.click(self.h.by_text(label, self.within('button')))
        self.h.wait_gone('[data-testid="settings-backdrop"]')

    def box(self, target=None):
        """The window box of the card, or of an element or the first match of a CSS selector:
        [left, top, right, bottom]."""
        el = self.h.find(target or self.root) if isinstance(target or self.root, str) else target
        return self.h.js('const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];',
                         el)


class HelpPanel(View):
    """The help sheet at the right edge; mounted only while open, with its state attribute. It
    scrolls as a whole: header, replay button and one card per tool."""
    root = '[data-slot="sheet-content"][data-state="open"]'

    def title(self):
        return self.h.text(self.within('[data-slot="sheet-title"]'))

    def wait_closed(self):
        """Until the sheet has slid out and the page takes the pointer again."""
        self.h.wait_gone('[data-slot="sheet-content"]')

    def wait_settled(self, timeout=15):
        """Until the sheet has slid in: its buttons take clicks only from then on."""
        self.wait_shown(timeout)
        self.h.wait_until(lambda: self.h.js('return document.querySelector(arguments[0]).getAnimations().length === 0',
                                            self.root), 'the help panel to slide in', timeout)

    def card_titles(self):
        return self.texts(self.within('section[id^="help-"] h3'))

    def scroll_top(self):
        return self.h.js('return document.querySelector(arguments[0]).scrollTop', self.root)

    def card_offset(self, card):
        """How far the card's top is below the sheet's visible top, in pixels."""
        return self.h.js('const sheet = document.querySelector(arguments[0]);'
                         'const card = document.getElementById("help-" + arguments[1]);'
                         'return card.getBoundingClientRect().top - sheet.getBoundingClientRect().top;',
                         self.root, card)

    def wait_card_at_top(self, card, timeout=15):
        """Until the smooth scroll has brought the card to the top and stopped there."""
        last = []

        def settled():
            offset = self.card_offset(card)
            still = bool(last) and abs(offset - last[-1]) < 0.5
            last.append(offset)
            return still and abs(offset) <= 2

        self.h.wait_until(settled, f'the {card} card at the top of the help panel', timeout)

    def covers(self, css):
        """The sheet, not the element under it, takes the pointer at the middle of that element."""
        return self.h.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                         'const hit = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);'
                         'return !!hit && !!hit.closest(arguments[1]);', css, self.root)

    def replay(self):
        self.wait_settled()
        self.h.click(self.h.by_text('Replay walkthrough', self.within('button')))
        self.wait_closed()


class Tour(View):
    """The guided tour's popover over the dimmed page: a title, a text, the progress and its
    buttons (Back, Next or Done, and the close cross)."""
    root = '.driver-popover'

    def title(self):
        return self.h.text(self.within('.driver-popover-title'))

    def progress(self):
        return self.h.text(self.within('.driver-popover-progress-text'))

    def buttons(self):
        """The labels of the buttons shown, the close cross as 'close'."""
        return self.h.js('return [...document.querySelectorAll(".driver-popover button")]'
                         '.filter((b) => getComputedStyle(b).display !== "none")'
                         '.map((b) => b.classList.contains("driver-popover-close-btn") ? "close" : b.innerText.trim())')

    def wait_step(self, progress, timeout=30):
        """Until the popover shows that step ('2 / 6') and the highlight has stopped moving to it."""
        self.h.wait_until(lambda: self.h.exists(self.root) and self.progress() == progress,
                          f'tour step {progress}', timeout)
        self.h.wait_until(self.highlight_settled, f'the highlight of step {progress} to settle', timeout)

    def highlight_settled(self):
        """The cut-out in the dimmed page is where it was two frames ago."""
        return self.h.js_async(
            'const done = arguments[0];'
            'const cut = () => document.querySelector(".driver-overlay path")?.getAttribute("d") ?? null;'
            'const first = cut();'
            'requestAnimationFrame(() => requestAnimationFrame(() => done(first !== null && cut() === first)));')

    def next(self):
        self.h.click(self.within('.driver-popover-next-btn'))

    def back(self):
        self.h.click(self.within('.driver-popover-prev-btn'))

    def close(self):
        self.h.click(self.within('.driver-popover-close-btn'))

    def leftovers(self):
        """Whatever of a tour is still in the page: its elements and its classes."""
        return self.h.js('const found = [...document.querySelectorAll(".driver-overlay, .driver-popover, '
                         '#driver-dummy-element, .driver-active-element, .driver-no-interaction")]'
                         '.map((e) => e.id || e.getAttribute("class"));'
                         'if (document.body.className.includes("driver-")) found.push("body: " + document.body.className);'
                         'return found;')


class TrackMap(View):
    """The map of the selected track and the channel bar under it. Positions on the map are found
    from the map's own tiles: a tile's file name gives its zoom and its place in the world, its
    box where that place lies in the window, so a track point's place follows from the Mercator
    formula alone, whether or not the tile's image could be fetched."""
    root = '[data-testid="track-map"]'
    line = '.track-line-canvas'

    def wait_drawn(self, timeout=15):
        """Until the line is drawn and the map has stopped moving in the window (the views above
        it come in after it)."""
        self.h.wait(self.line, visible=False, timeout=timeout)
        self.h.wait_until(lambda: self._line_marks(), 'the track line to be drawn', timeout)
        last = [None]

        def settled():
            box = self.h.js('const r = document.querySelector(arguments[0]).getBoundingClientRect();'
                            'return [r.left, r.top, r.width, r.height];', self.root)
            still, last[0] = box == last[0], box
            if not still:
                time.sleep(0.2)
            return still
        return self.h.wait_until(settled, 'the map to settle in the window', timeout)

    def _line_marks(self):
        return [m for m in self.h.marks() if m['name'] == 'map-line-drawn']

    def zoom(self):
        """The zoom of the tiles in front, or None while a zoom animation runs: the map swallows a
        zoom asked for before the last one has ended."""
        return self.h.js(_CURRENT_TILE + "return tile && !document.querySelector('.leaflet-zoom-anim') ? tile.z : null;")

    def client_point(self, lat, lon):
        """Where (lat, lon) lies in the window, in CSS pixels."""
        return self.h.js(_CURRENT_TILE + """
            if (!tile) return null;
            const [lat, lon] = arguments;
            const world = 256 * 2 ** tile.z;
            const s = Math.sin(Math.max(-85.0511287798, Math.min(85.0511287798, lat)) * Math.PI / 180);
            const x = (0.5 + lon / 360) * world;
            const y = (0.5 - Math.log((1 + s) / (1 - s)) / (4 * Math.PI)) * world;
            const k = tile.rect.width / 256;
            return [tile.rect.left + (x - tile.x * 256) * k, tile.rect.top + (y - tile.y * 256) * k];
        """, lat, lon)

    def line_pixel(self, x, y):
        """The line canvas's most opaque pixel within a pixel of window point (x, y), as RGBA."""
        return self.h.js("""
            const [x, y, css] = arguments;
            const canvas = document.querySelector(css);
            const r = canvas.getBoundingClientRect();
            const k = canvas.width / r.width;
            const px = Math.round((x - r.left) * k), py = Math.round((y - r.top) * k);
            if (px < 1 || py < 1 || px >= canvas.width - 1 || py >= canvas.height - 1) return [0, 0, 0, 0];
            const d = canvas.getContext('2d').getImageData(px - 1, py - 1, 3, 3).data;
            let best = 0;
            for (let i = 4; i < d.length; i += 4) if (d[i + 3] > d[best + 3]) best = i;
            return [d[best], d[best + 1], d[best + 2], d[best + 3]];
        """, x, y, self.line)

    def pointer_to(self, x, y):
        self.h.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                          'actions': [_viewport_move(x, y)]})

    def click_at(self, x, y):
        self.h.d.actions({'type': 'pointer', 'id': 'mouse', 'parameters': {'pointerType': 'mouse'},
                          'actions': [_viewport_move(x, y), {'type': 'pointerDown', 'button': 0},
                                      {'type': 'pointerUp', 'button': 0}]})

    def marker_centre(self, css):
        """The window position of the centre of the first element matching css, or None."""
        return self.h.js("""
            const e = document.querySelector(arguments[0]);
            if (!e) return null;
            const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2];
        """, css)

    def tooltip(self):
        found = self.h.find_all('.track-hover-tooltip')
        return self.h.text(found[0]) if found else None

    def channels(self):
        return [self.h.text(b) for b in self.h.find_all('[data-testid="gradient-channel-bar"] button')]

    def choose_channel(self, label):
        self.h.click(self.h.by_text(label, '[data-testid="gradient-channel-bar"] button'))

    def choose_base_layer(self, name):
        self.h.hover('.leaflet-control-layers')
        self.h.wait('.leaflet-control-layers-expanded')
        self.h.click(self.h.by_text(name, '.leaflet-control-layers-base label'))

    def tile_hosts(self):
        return self.h.js(_CURRENT_TILE + 'return tiles.map((t) => new URL(t.src).host);')

    def attribution(self):
        return self.h.text('.leaflet-control-attribution')

    def zoom_in(self):
        self.h.click('.leaflet-control-zoom-in')

    def reset_view(self):
        self.h.click('[data-testid="map-reset-view"]')


def _viewport_move(x, y):
    return {'type': 'pointerMove', 'origin': 'viewport', 'x': int(round(x)), 'y': int(round(y)), 'duration': 0}


# The tiles of the level in front (the one at the map's zoom); `tile` is one of them with its zoom,
# its column and row, and its box in the window.
_CURRENT_TILE = """
    const levels = [...document.querySelectorAll('.leaflet-tile-container')]
        .filter((l) => l.querySelector('img.leaflet-tile'))
        .sort((a, b) => Number(b.style.zIndex) - Number(a.style.zIndex));
    const tiles = levels.length ? [...levels[0].querySelectorAll('img.leaflet-tile')] : [];
    const parsed = tiles.map((t) => [t, /\\/(\\d+)\\/(\\d+)\\/(\\d+)\\.png/.exec(t.src)]).find(([, m]) => m);
    const tile = parsed && { z: +parsed[1][1], x: +parsed[1][2], y: +parsed[1][3], rect: parsed[0].getBoundingClientRect() };
"""
