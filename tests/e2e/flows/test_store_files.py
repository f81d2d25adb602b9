"""Settings files that cannot be read, in the real window: the window says once which file it is
and where, the settings it held start empty, and the first saved setting replaces the file while
keeping it whole beside it; the next start reads the new file and says nothing."""

import json
import os

from pages import AppFrame, OnboardingDialog, SettingsDialog, Toasts

BROKEN = '{"language": "de", oops'


def seed_broken(h, name):
    os.makedirs(h.data_dir, exist_ok=True)
    path = os.path.join(h.data_dir, name)
    with open(path, 'w') as f:
        f.write(BROKEN)
    return path


def read(path):
    with open(path) as f:
        return f.read()


def stored(h, name):
    """The store file's settings, or None while it still holds the broken text: the save that
    replaces it may come after the first look."""
    try:
        return h.store(name)
    except json.JSONDecodeError:
        return None


def unreadable_notes(toasts, name):
    return [t for t in toasts.seen() if t[1] == f'Could not read {name}']


def test_a_broken_settings_file_is_named_once_and_replaced_by_the_next_save_which_keeps_it(h):
    path = seed_broken(h, 'settings.json')
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    toasts = Toasts(h)
    toasts.record()
    h.wait_until(lambda: any(t[1] == 'Could not read settings.json' for t in toasts.all()), 'the note on the file')
    [note] = [t for t in toasts.all() if t[1] == 'Could not read settings.json']
    assert note[0] == 'warning' and path in note[2], note

    settings = SettingsDialog(h)
    settings.open()
    settings.choose_language('Deutsch')
    h.wait_until(lambda: stored(h, 'settings.json') == {'language': 'de'}, 'the language on disk')
    assert settings.set_analytics(True), 'the consent was not saved'
    assert h.store('settings.json') == {'language': 'de', 'analyticsConsent': 'granted'}
    assert read(path + '.damaged') == BROKEN
    assert not [t for t in toasts.seen() if t[0] == 'error'], toasts.seen()
    # Told once, however often the file was opened.
    assert len(unreadable_notes(toasts, 'settings.json')) == 1, toasts.seen()
    h.screenshot('broken-settings-noted')
    settings.close('Schließen')

    h.restart_app()
    AppFrame(h).wait_painted()
    settings.open('Einstellungen')
    assert settings.language() == 'Deutsch' and settings.analytics_on()
    assert not [t for t in Toasts(h).all() if t[1].startswith('Could not read') or 'konnte nicht gelesen' in t[1]]
    assert read(path + '.damaged') == BROKEN


def test_a_broken_onboarding_file_brings_the_welcome_back_only_until_it_is_answered(h):
    path = seed_broken(h, 'onboarding.json')
    h.start()
    welcome = OnboardingDialog(h)
    welcome.wait_shown()
    toasts = Toasts(h)
    h.wait_until(lambda: any(t[1] == 'Could not read onboarding.json' for t in toasts.all()), 'the note on the file')
    welcome.choose('Skip')
    h.wait_until(lambda: stored(h, 'onboarding.json') == {'completed': True}, 'the onboarding flag on disk')
    assert read(path + '.damaged') == BROKEN

    h.restart_app()
    AppFrame(h).wait_painted()
    h.wait_until(lambda: h.js('return document.readyState') == 'complete', 'the page')
    assert not h.exists(OnboardingDialog.root), 'the welcome came back'
    assert not [t for t in toasts.all() if t[1].startswith('Could not read')]
