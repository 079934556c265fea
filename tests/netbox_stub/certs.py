"""Throw-away certificates for TLS tests, made with the openssl command.

make_test_ca(dir)            -> (ca_pem, cert_pem, key_pem): a CA and a server
                                certificate for 127.0.0.1, ::1 and localhost
make_expired_cert(dir)       -> (cert_pem, key_pem): same names, expired
make_wrong_host_cert(dir)    -> (cert_pem, key_pem): valid, but only for
                                wrong-host.invalid
All are signed by the one CA in dir (ca.pem), made on first use.
"""

import os
import subprocess

_SAN_LOOPBACK = "IP:127.0.0.1,IP:::1,DNS:localhost"


def _openssl(*args, cwd):
    subprocess.run(("openssl",) + args, cwd=cwd, check=True, timeout=60,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)


def _key(dir, name):
    _openssl("genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256",
             "-out", name, cwd=dir)
    return os.path.join(dir, name)


def _ensure_ca(dir):
    dir = os.path.abspath(dir)
    os.makedirs(dir, exist_ok=True)
    ca_pem, ca_key = os.path.join(dir, "ca.pem"), os.path.join(dir, "ca.key")
    if not (os.path.exists(ca_pem) and os.path.exists(ca_key)):
        _key(dir, "ca.key")
        _openssl("req", "-x509", "-new", "-key", "ca.key", "-out", "ca.pem", "-days", "30",
                 "-subj", "/CN=skarnwell test CA",
                 "-addext", "basicConstraints=critical,CA:TRUE",
                 "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=dir)
    return dir, ca_pem


def make_test_ca(dir):
    """Create (or reuse) ca.pem/ca.key and a new server.pem/server.key in dir."""
    dir, ca_pem = _ensure_ca(dir)
    cert, key = _leaf(dir, "server", _SAN_LOOPBACK)
    return ca_pem, cert, key


def _leaf(dir, name, san, dates=None):
    key = _key(dir, f"{name}.key")
    with open(os.path.join(dir, f"{name}.ext"), "w") as f:
        f.write(f"subjectAltName={san}\nbasicConstraints=CA:FALSE\n"
                "keyUsage=critical,digitalSignature,keyEncipherment\n"
                "extendedKeyUsage=serverAuth\n")
    _openssl("req", "-new", "-key", f"{name}.key", "-out", f"{name}.csr",
             "-subj", f"/CN={san.split(',')[0].split(':', 1)[1]}", cwd=dir)
    if dates is None:
        _openssl("x509", "-req", "-in", f"{name}.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                 "-CAcreateserial", "-days", "30", "-extfile", f"{name}.ext",
                 "-out", f"{name}.pem", cwd=dir)
    else:
        # "openssl x509" cannot back-date; a minimal "openssl ca" set-up can
        db = os.path.join(dir, f"{name}-ca")
        os.makedirs(db, exist_ok=True)
        open(os.path.join(db, "index.txt"), "w").close()
        with open(os.path.join(db, "serial"), "w") as f:
            f.write("1000\n")
        with open(os.path.join(db, "ca.cnf"), "w") as f:
            f.write(f"[ca]\ndefault_ca=test\n[test]\ndir={db}\ndatabase=$dir/index.txt\n"
                    "serial=$dir/serial\nnew_certs_dir=$dir\ndefault_md=sha256\n"
                    "policy=any\nunique_subject=no\ncopy_extensions=none\n"
                    "[any]\ncommonName=supplied\n")
        _openssl("ca", "-batch", "-config", os.path.join(db, "ca.cnf"), "-cert", "ca.pem",
                 "-keyfile", "ca.key", "-in", f"{name}.csr", "-out", f"{name}.pem",
                 "-startdate", dates[0], "-enddate", dates[1], "-extfile", f"{name}.ext",
                 "-notext", cwd=dir)
    return os.path.join(dir, f"{name}.pem"), key


def make_expired_cert(dir):
    """A certificate for the loopback names that expired in 2020."""
    return _leaf(_ensure_ca(dir)[0], "expired", _SAN_LOOPBACK,
                 ("20200101000000Z", "20200102000000Z"))


def make_wrong_host_cert(dir):
    """A valid certificate that names only wrong-host.invalid."""
    return _leaf(_ensure_ca(dir)[0], "wronghost", "DNS:wrong-host.invalid")
