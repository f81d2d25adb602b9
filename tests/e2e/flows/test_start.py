"""The first minutes of the application: the welcome on a first start, the start language from
the settings or the system, the help key, and a start without a page error."""

from harness import Keys
from pages import AppFrame, HelpPanel, OnboardingDialog

WELCOME = {
    'en': ('Welcome to Kestrimondal',
           'Merge and edit GPX or FIT tracks from multiple devices. Let us show you around with a quick tour '
           'using a demo track.',
           ['Start Tour', 'Skip']),
    'de': ('Willkommen bei Kestrimondal',
           'Führe GPX- oder FIT-Tracks von mehreren Geräten zusammen und bearbeite sie. Wir zeigen dir alles bei '
           'einer kurzen Tour mit einem Demo-Track.',
           ['Tour starten', 'Überspringen']),
    'es': ('Te damos la bienvenida a Kestrimondal',
           'Fusiona y edita tracks GPX o FIT de varios dispositivos. Deja que te lo enseñemos todo con una visita '
           'guiada rápida usando un track de demostración.',
           ['Iniciar la visita', 'Omitir']),
}


def assert_welcome(h, language):
    title, description, buttons = WELCOME[language]
    welcome = OnboardingDialog(h)
    welcome.wait_shown()
    assert welcome.title() == title, welcome.title()
    assert welcome.description() == description, welcome.description()
    assert welcome.buttons() == buttons, welcome.buttons()
    return welcome


def test_first_start_greets_and_skip_is_remembered(h):
    h.start()
    AppFrame(h).wait_painted()
    welcome = assert_welcome(h, 'en')
    h.screenshot('welcome')
    # The start is over once the frame is on the screen: nothing went wrong on the way there.
    h.wait_until(lambda: h.mark_time('km:frame-painted'), 'the frame to be painted')
    assert h.page_log() == [], h.page_log()

    welcome.choose('Skip')
    h.wait_until(lambda: h.store('onboarding.json') == {'completed': True}, 'the onboarding flag on disk')
    h.screenshot('frame')
    assert h.store('settings.json').get('language') is None, 'the start wrote the language'

    h.restart_app()
    AppFrame(h).wait_painted()
    h.wait_until(lambda: h.mark_time('km:frame-painted'), 'the frame to be painted again')
    assert not welcome.shown(), 'the welcome came back after Skip'


def test_stored_language_wins_over_the_system(h):
    h.start(settings={'language': 'de'}, locale='es_ES.UTF-8')
    assert_welcome(h, 'de')
    assert h.store('settings.json') == {'language': 'de'}


def test_system_language_when_none_is_stored(h):
    h.start(settings={'analyticsConsent': 'denied'}, locale='es_ES.UTF-8')
    welcome = assert_welcome(h, 'es')
    welcome.choose('Omitir')
    h.wait_until(lambda: h.store('onboarding.json') == {'completed': True}, 'the onboarding flag on disk')
    # The language that came from the system is not stored.
    assert h.store('settings.json') == {'analyticsConsent': 'denied'}, h.store('settings.json')


def test_f1_opens_and_closes_help(h):
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    h.wait_until(lambda: h.mark_time('km:frame-painted'), 'the frame to be painted')
    assert not OnboardingDialog(h).shown()
    help_panel = HelpPanel(h)
    assert not help_panel.shown()

    h.keys(Keys.F1)
    help_panel.wait_shown()
    assert help_panel.title() == 'Help & Tools Guide', help_panel.title()
    h.screenshot('help')
    h.keys(Keys.F1)
    help_panel.wait_closed()
    h.keys(Keys.F1)
    help_panel.wait_shown()
    h.keys(Keys.F1)
    help_panel.wait_closed()
    # The sidebar's Help button opens the same panel, and F1 closes it from there.
    h.click(h.by_text('Help', '[data-slot="sidebar"] button'))
    help_panel.wait_shown()
    h.keys(Keys.F1)
    help_panel.wait_closed()


def test_launch_claim_is_left_for_consent_and_lasts_one_process(h):
    # Analytics are off on a fresh installation, so the start did not claim the launch.
    h.start(onboarding={'completed': True})
    AppFrame(h).wait_painted()
    h.wait_until(lambda: h.mark_time('km:frame-painted'), 'the frame to be painted')
    assert h.invoke('claim_analytics_launch') is True
    assert h.invoke('claim_analytics_launch') is False
    h.js('window.__beforeReload = true; location.reload()')
    h.wait_until(lambda: h.js('return !window.__beforeReload') and h.mark_time('km:frame-painted'),
                 'the reloaded frame to be painted')
    assert h.invoke('claim_analytics_launch') is False, 'a reload claimed the launch again'
    h.restart_app()
    AppFrame(h).wait_painted()
    assert h.invoke('claim_analytics_launch') is True, 'a new process found the launch claimed'
    assert h.invoke('self_updates_enabled') is True
    assert 'analyticsConsent' not in h.store('settings.json')
