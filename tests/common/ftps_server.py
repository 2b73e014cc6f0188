#!/usr/bin/python3
"""FTP server with explicit TLS for the tests, on 127.0.0.1 and a free port.

Usage: ftps_server.py <work folder> <user> <password> [--plain] [--stop-reading-after <bytes>]
                     [--checksum hash|xcrc|none] [--lie-size <file name>] [--perm <permissions>]
                     [--refuse <command>]...
                     [--list-junk]

Makes a certificate authority and a server certificate for 127.0.0.1 and localhost in the work
folder ("ca.pem" is what the client is to trust), serves the folder "root" in it to the one user,
and requires TLS on the control and data connections (with --plain: no TLS at all). Every command
the server receives goes to "commands.log" (the password masked), one line each, as it arrives.
Prints "PORT <n>" when it listens. Stops when its standard input closes, so it never outlives the
test that started it. With --stop-reading-after, a data connection that has received that many
bytes of an upload is no longer read (nor closed): the client's transfer stalls.

The server checks files for the client by "HASH" (SHA-256, named in FEAT) by default; with
--checksum xcrc by "XCRC" (CRC-32) instead, with --checksum none by neither. With --lie-size, the
machine-readable listing gives every file of that name one byte more than the file holds. With
--perm, the user has those pyftpdlib permissions (for example "elr": list and download only, so
making folders and storing files are refused with 550) instead of all. Each --refuse names a
command the server then does not know (as a server without MLSD). With --list-junk, every LIST
answer ends in one line of no known form and one whose name is Latin-1.
"""
import datetime
import hashlib
import os
import zlib
import sys
import threading

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID
import ipaddress

from OpenSSL import SSL
from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler, TLS_DTPHandler, TLS_FTPHandler
from pyftpdlib.servers import FTPServer


def name(cn):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, cn)])


def make_certificates(folder):
    now = datetime.datetime.utcnow()
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = (x509.CertificateBuilder().subject_name(name("Test CA")).issuer_name(name("Test CA"))
          .public_key(ca_key.public_key()).serial_number(x509.random_serial_number())
          .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
          .add_extension(x509.BasicConstraints(ca=True, path_length=0), critical=True)
          .add_extension(x509.KeyUsage(False, False, False, False, False, True, True, False, False), critical=True)
          .sign(ca_key, hashes.SHA256()))
    key = ec.generate_private_key(ec.SECP256R1())
    san = x509.SubjectAlternativeName([x509.DNSName("localhost"), x509.IPAddress(ipaddress.ip_address("127.0.0.1"))])
    cert = (x509.CertificateBuilder().subject_name(name("localhost")).issuer_name(ca.subject)
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - datetime.timedelta(days=1)).not_valid_after(now + datetime.timedelta(days=2))
            .add_extension(san, critical=False)
            .add_extension(x509.BasicConstraints(ca=False, path_length=None), critical=True)
            .sign(ca_key, hashes.SHA256()))
    with open(os.path.join(folder, "ca.pem"), "wb") as f:
        f.write(ca.public_bytes(serialization.Encoding.PEM))
    server_pem = os.path.join(folder, "server.pem")
    with open(server_pem, "wb") as f:
        f.write(cert.public_bytes(serialization.Encoding.PEM))
        f.write(key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                  serialization.NoEncryption()))
    return server_pem


def main():
    folder, user, password = sys.argv[1:4]
    plain = "--plain" in sys.argv[4:]
    stop_after = 0
    if "--stop-reading-after" in sys.argv[4:]:
        stop_after = int(sys.argv[sys.argv.index("--stop-reading-after") + 1])
    checksum = "hash"
    if "--checksum" in sys.argv[4:]:
        checksum = sys.argv[sys.argv.index("--checksum") + 1]
    lie_size = None
    if "--lie-size" in sys.argv[4:]:
        lie_size = sys.argv[sys.argv.index("--lie-size") + 1]
    args = sys.argv[4:]
    refuse = [args[i + 1].upper() for i, a in enumerate(args[:-1]) if a == "--refuse"]
    list_junk = "--list-junk" in args
    root = os.path.join(folder, "root")
    os.makedirs(root, exist_ok=True)
    log = open(os.path.join(folder, "commands.log"), "a", buffering=1)

    base = FTPHandler if plain else TLS_FTPHandler

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            log.write(("PASS ***" if cmd == "PASS" else line) + "\n")
            return super().pre_process_command(line, cmd, arg)

        proto_cmds = dict(base.proto_cmds)
        if checksum == "hash":
            proto_cmds["HASH"] = dict(perm="r", auth=True, arg=True, help="Syntax: HASH <SP> file-name")
        if checksum == "xcrc":
            proto_cmds["XCRC"] = dict(perm="r", auth=True, arg=True, help="Syntax: XCRC <SP> file-name")
        for refused in refuse:
            proto_cmds.pop(refused, None)

        def ftp_FEAT(self, line):
            if checksum == "hash":
                self._extra_feats = list(self._extra_feats) + ["HASH SHA-256*"]
            return super().ftp_FEAT(line)

        def _file_bytes(self, path):
            if not self.fs.isfile(self.fs.realpath(path)):
                self.respond("550 %s is not a file." % self.fs.fs2ftp(path))
                return None
            with open(path, "rb") as f:
                return f.read()

        def ftp_HASH(self, path):
            data = self._file_bytes(path)
            if data is not None:
                self.respond("213 SHA-256 0-%d %s %s" % (len(data), hashlib.sha256(data).hexdigest(),
                                                         self.fs.fs2ftp(path)))

        def ftp_XCRC(self, path):
            data = self._file_bytes(path)
            if data is not None:
                self.respond("250 %08X" % (zlib.crc32(data) & 0xFFFFFFFF))

    class FileSystem(AbstractedFS):
        def stat(self, path):
            st = super().stat(path)
            if lie_size is not None and os.path.basename(path) == lie_size and not os.path.isdir(path):
                values = list(st)[:10]
                values[6] += 1
                return os.stat_result(values)
            return st

        def format_list(self, basedir, listing, ignore_err=True):
            yield from super().format_list(basedir, listing, ignore_err)
            if list_junk:
                yield "detta är ingen rad ur en listning\r\n".encode("utf8")
                yield b"-rw-r--r--   1 ren ren         9 Dec 24 12:05 \xe5\xe4\xf6 latin1.txt\r\n"

    Handler.abstracted_fs = FileSystem

    if not plain:
        class DataHandler(TLS_DTPHandler):
            # A client may open the data connection, and start its TLS handshake there, before it
            # sends the transfer command; the handshake must go on meanwhile.
            def readable(self):
                if self._ssl_requested and not self._ssl_established:
                    return True
                return super().readable()

        Handler.dtp_handler = DataHandler
        server_pem = make_certificates(folder)
        context = SSL.Context(SSL.TLS_SERVER_METHOD)
        context.set_options(SSL.OP_NO_SSLv2 | SSL.OP_NO_SSLv3 | SSL.OP_NO_COMPRESSION)
        context.use_certificate_chain_file(server_pem)
        context.use_privatekey_file(server_pem)
        # Clients resume the control connection's TLS session on the data connections.
        context.set_session_id(b"mirvalo-test")
        Handler.ssl_context = context
        Handler.tls_control_required = True
        Handler.tls_data_required = True
    if stop_after:
        class StallingDataHandler(Handler.dtp_handler):
            def handle_read_event(self):
                super().handle_read_event()
                if self.receive and self.tot_bytes_received >= stop_after and not getattr(self, "_stalled", False):
                    self._stalled = True
                    self.del_channel()  # stays open, never read again

        Handler.dtp_handler = StallingDataHandler
    authorizer = DummyAuthorizer()
    perm = "elradfmwMT"
    if "--perm" in sys.argv[4:]:
        perm = sys.argv[sys.argv.index("--perm") + 1]
    authorizer.add_user(user, password, root, perm=perm)
    Handler.authorizer = authorizer
    Handler.passive_ports = None
    Handler.timeout = 60

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)

    def watch_stdin():
        sys.stdin.read()
        os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
