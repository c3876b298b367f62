"""Loopback servers for the downloader's tests.

servers.py http ROOT   an HTTP server on 127.0.0.1 serving the files of ROOT
servers.py ftp ROOT    an anonymous, read-only FTP server on ROOT (pyftpdlib)

Each prints the port it listens on as its first line, then serves until it
is stopped. The HTTP server's addresses:
  /files/NAME            NAME with its Content-Length
  /cd/NAME?as=OFFERED    NAME, offered as OFFERED by Content-Disposition
  /short/NAME            NAME, announced 100 bytes longer than it is
  /nolen/NAME            NAME without a Content-Length (ends at the close)
  /redirect?to=URL       302 to URL
  /status/N              status N with a short body
As a proxy (an absolute address in the request line) it asks for the
credentials user:pw (status 407) before it answers as above.
"""
import base64
import os
import sys
import urllib.parse
from http.server import BaseHTTPRequestHandler, HTTPServer

PROXY_CREDENTIALS = "Basic " + base64.b64encode(b"user:pw").decode()


def http_server(root):
    class Handler(BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def answer(self, status, body, headers=(), length=None):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            if length is not None:
                self.send_header("Content-Length", str(length))
            self.end_headers()
            self.wfile.write(body)

        def file(self, name):
            path = os.path.join(root, os.path.basename(name))
            if not os.path.isfile(path):
                return None
            with open(path, "rb") as f:
                return f.read()

        def do_GET(self):
            target = self.path
            if target.startswith("http://"):
                if self.headers.get("Proxy-Authorization") != PROXY_CREDENTIALS:
                    self.answer(407, b"proxy credentials needed",
                                [("Proxy-Authenticate", 'Basic realm="test"')], 24)
                    return
                target = urllib.parse.urlsplit(target).path + (
                    "?" + urllib.parse.urlsplit(target).query if "?" in target else "")
            url = urllib.parse.urlsplit(target)
            query = urllib.parse.parse_qs(url.query)
            parts = url.path.split("/", 2)
            kind = parts[1] if len(parts) > 1 else ""
            rest = parts[2] if len(parts) > 2 else ""
            if kind == "redirect":
                self.answer(302, b"", [("Location", query["to"][0])], 0)
                return
            if kind == "status":
                self.answer(int(rest), b"status page", [], 11)
                return
            body = self.file(rest)
            if body is None:
                self.answer(404, b"not found", [], 9)
            elif kind == "files":
                self.answer(200, body, [], len(body))
            elif kind == "cd":
                offered = query["as"][0]
                self.answer(200, body, [("Content-Disposition", 'attachment; filename="%s"' % offered)],
                            len(body))
            elif kind == "short":
                self.answer(200, body, [], len(body) + 100)
                self.close_connection = True
            elif kind == "nolen":
                self.answer(200, body)
                self.close_connection = True
            else:
                self.answer(404, b"not found", [], 9)

    server = HTTPServer(("127.0.0.1", 0), Handler)
    print(server.server_address[1], flush=True)
    server.serve_forever()


def ftp_server(root):
    import logging
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(root)
    FTPHandler.authorizer = authorizer
    server = FTPServer(("127.0.0.1", 0), FTPHandler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    {"http": http_server, "ftp": ftp_server}[sys.argv[1]](sys.argv[2])
