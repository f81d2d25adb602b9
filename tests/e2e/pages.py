"""Page objects of the real-window flows: one class per view, holding its selectors and the
steps a user takes in it, so that a flow reads as the user's story and a changed view is
mended in one place. Each takes the flow's harness."""

from harness import Dialogs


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


class Toolbar(View):
    """The editing toolbar; each tool button's wrapper carries its tool id."""
    root = '[data-tour="editing-toolbar"]'

    def choose(self, tool):
        self.h.click(f'[data-tour-tool="{tool}"] button')
