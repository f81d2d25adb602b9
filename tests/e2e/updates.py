"""A loopback release server for the updater: the test build reaches it through the
KM_TEST_UPDATE_* variables that env() gives."""

import base64
import json
import os
import ssl
import subprocess
import time

from harness import LoopbackServer, QuietHandler


class UpdateServer(LoopbackServer):
    """A loopback HTTPS release server with a certificate of a test authority made here, signed
    packages made with Debian's minisign, and a fake installer that records what it is given.
    `mode` names the package the next offer points at: "genuine", "tampered" (one bit flipped) or
    "trickle" (the genuine one, a byte at a time)."""

    def __init__(self, workdir):
        self.dir = workdir
        run = lambda *a: subprocess.run(a, check=True, capture_output=True, cwd=workdir)  # noqa: E731
        run('openssl', 'req', '-x509', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'ca.key', '-out', 'ca.pem',
            '-days', '2', '-subj', '/CN=Kestrimondal Test Authority')
        run('openssl', 'req', '-newkey', 'rsa:2048', '-nodes', '-keyout', 'server.key', '-out', 'server.csr',
            '-subj', '/CN=localhost')
        with open(os.path.join(workdir, 'san.ext'), 'w') as f:
            f.write('subjectAltName=DNS:localhost,IP:127.0.0.1\n')
        run('openssl', 'x509', '-req', '-in', 'server.csr', '-CA', 'ca.pem', '-CAkey', 'ca.key', '-CAcreateserial',
            '-out', 'server.pem', '-days', '2', '-extfile', 'san.ext')
        run('minisign', '-G', '-W', '-f', '-p', 'update.pub', '-s', 'update.key')
        self.package = b'!<arch>\ndebian-binary   ' + os.urandom(300000)
        with open(os.path.join(workdir, 'package.deb'), 'wb') as f:
            f.write(self.package)
        run('minisign', '-S', '-s', 'update.key', '-m', 'package.deb', '-x', 'package.deb.minisig',
            '-t', 'kestrimondal 1.2.0')
        with open(os.path.join(workdir, 'package.deb.minisig'), 'rb') as f:
            self.signature = base64.b64encode(f.read()).decode()
        with open(os.path.join(workdir, 'update.pub'), 'rb') as f:
            self.pubkey = base64.b64encode(f.read()).decode()
        self.installed = os.path.join(workdir, 'installed')
        self.installer = os.path.join(workdir, 'fake-installer')
        with open(self.installer, 'w') as f:
            f.write(f'#!/bin/sh\ncp "$1" "{self.installed}"\n')
        os.chmod(self.installer, 0o755)
        self.mode = 'genuine'
        self.requested = []
        self.trickled = 0
        self.closed = False
        server = self

        class Handler(QuietHandler):
            def do_GET(self):  # noqa: N802
                server.requested.append(self.path)
                if self.path == '/latest-windows-linux.json':
                    url = f'https://localhost:{server.port}/packages/{server.mode}.deb'
                    body = json.dumps({'version': '1.2.0', 'notes': 'Test release', 'pub_date': '2026-12-01T00:00:00Z',
                                       'platforms': {'linux-x86_64-deb': {'url': url, 'signature': server.signature}}})
                    body = body.encode()
                elif self.path == '/packages/genuine.deb':
                    body = server.package
                elif self.path == '/packages/trickle.deb':
                    # One byte every 0.9 s: never slow enough to trip a low-speed limit of a byte a second.
                    self.send_response(200)
                    self.send_header('Content-Length', str(len(server.package)))
                    self.end_headers()
                    for i in range(len(server.package)):
                        if server.closed:
                            return
                        try:
                            self.wfile.write(server.package[i:i + 1])
                            self.wfile.flush()
                        except OSError:
                            return
                        server.trickled += 1
                        time.sleep(0.9)
                    return
                elif self.path == '/packages/tampered.deb':
                    body = bytearray(server.package)
                    body[1000] ^= 0x01
                    body = bytes(body)
                else:
                    self.send_response(404)
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header('Content-Length', str(len(body)))
                self.end_headers()
                self.wfile.write(body)

        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(workdir, 'server.pem'), os.path.join(workdir, 'server.key'))
        self.serve(Handler, context)

    def close(self):
        self.closed = True
        super().close()

    def env(self):
        return {'KM_TEST_UPDATE_ENDPOINT': f'https://localhost:{self.port}/latest-windows-linux.json',
                'KM_TEST_UPDATE_CA': os.path.join(self.dir, 'ca.pem'),
                'KM_TEST_UPDATE_PUBKEY': self.pubkey,
                'KM_TEST_UPDATE_INSTALLER': self.installer}
