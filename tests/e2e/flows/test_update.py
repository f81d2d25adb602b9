"""The update prompt against a loopback release server that offers version 1.2.0: installed, closed
by its close control, refused for a bad signature, and a download that trickles ended by closing the window."""

import os
import time

from pages import AppFrame, Toasts
from updates import UpdateServer

OFFER = ['plain', 'Update available', 'Version 1.2.0 is ready to install.']


def start_offering(h, mode):
    workdir = os.path.join(h.home, 'updates')
    os.makedirs(workdir)
    updates = UpdateServer(workdir)
    updates.mode = mode
    h.start(onboarding={'completed': True}, env=updates.env())
    AppFrame(h).wait_painted()
    toasts = Toasts(h)
    toasts.record(changes=True)
    toasts.wait('Update available')
    assert [t for t in toasts.all() if t[1] == OFFER[1]] == [OFFER], toasts.all()
    return updates, toasts


def test_install_and_restart_shows_progress_and_restarts(h):
    updates, toasts = start_offering(h, 'genuine')
    try:
        toasts.wait_settled('Update available')
        h.screenshot('offer')
        toasts.click_action('Install & Restart')
        h.wait_until(lambda: h.dialogs.restarts() == 1, 'the restart to be asked for')
        steps = [t for t in toasts.seen() if t[1] != OFFER[1]]
        assert steps == [['loading', 'Downloading update...', ''], ['loading', 'Installing update...', '']], steps
        with open(updates.installed, 'rb') as f:
            assert f.read() == updates.package, 'the installer was not given the package'
        # The offer leaves with an animation: it may still be on its way out when the restart comes.
        h.wait_until(lambda: 'Update available' not in [t[1] for t in toasts.all()], 'the offer to go after its action')
    finally:
        updates.close()


def test_the_offer_stays_until_its_close_control_dismisses_it_and_nothing_is_downloaded(h):
    updates, toasts = start_offering(h, 'genuine')
    try:
        toasts.wait_settled('Update available')
        close = h.find('[data-sonner-toast] button[data-close-button]')
        assert h.visible(close) and h.attr(close, 'aria-label') == 'Close'
        toasts.close('Update available')
        h.wait_until(lambda: toasts.all() == [], 'the offer to go')
        assert updates.requested == ['/latest-windows-linux.json'], updates.requested
        assert [t[1] for t in toasts.seen()] == ['Update available'], toasts.seen()
        assert h.dialogs.restarts() == 0 and not os.path.exists(updates.installed)
    finally:
        updates.close()


def test_a_package_with_a_bad_signature_fails_and_installs_nothing(h):
    updates, toasts = start_offering(h, 'tampered')
    try:
        toasts.click_action('Install & Restart')
        assert toasts.wait('Update failed') == 'error'
        failed = [t for t in toasts.all() if t[1] == 'Update failed']
        assert failed == [['error', 'Update failed', 'the update was not installed: the signature does not match the '
                                                     'package']], failed
        toasts.wait_settled('Update failed')
        h.screenshot('failed')
        assert h.dialogs.restarts() == 0
        assert not os.path.exists(updates.installed)
    finally:
        updates.close()


def test_closing_the_window_during_a_trickling_download_ends_the_application_within_seconds(h):
    updates, toasts = start_offering(h, 'trickle')
    try:
        toasts.wait_settled('Update available')
        toasts.click_action('Install & Restart')
        h.wait_until(lambda: updates.trickled >= 3, 'the download to be under way')
        started = time.monotonic()
        assert h.end_app(), 'the application went on after its window was closed'
        took = time.monotonic() - started
        assert took < 5, f'the application took {took:.1f} s to end after its window was closed'
        assert not os.path.exists(updates.installed)
    finally:
        updates.close()
