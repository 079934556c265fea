"""Unattended runs: the token read from a file (-k, QD_NBTOKEN_FILE), plain
banners and listings under NO_COLOR, and the systemd units that keep a host's
network in step with NetBox (checked by systemd-analyze, and their ExecStart
line run against the stand-in and a private libvirtd)."""
import os
import re
import shlex
import shutil
import stat
import subprocess
from pathlib import Path

import pytest

from conftest import ROOT, clean_env
from netbox_stub import datasets
from libvirtd import libvirtd  # noqa: F401  (the private daemon fixture)
from test_prompt import ARGV0, ASK, DEAD_NETBOX, on_terminal  # noqa: F401  (the pty fixture)

# A token that nothing else in a run's output could hold by chance.
SECRET = "zqxjKvWq9v7Rbp4mYh2Lc8Ntg3"


def pieces(secret, n=6):
    return {secret[i:i + n] for i in range(len(secret) - n + 1)}


def assert_no_secret(r, secret=SECRET):
    """Not the token, nor any six characters of it, on stdout or stderr."""
    for stream in (r.stdout, r.stderr):
        text = stream.decode(errors="replace")
        leaked = [p for p in pieces(secret) if p in text]
        assert not leaked, (leaked, text)


@pytest.fixture
def secret_netbox(make_netbox):
    return make_netbox(token=SECRET)


@pytest.fixture
def private_dir(tmp_path):
    d = tmp_path / "keys"
    d.mkdir(mode=0o700)
    return d


def put(path, content, mode=0o600):
    path.write_bytes(content)
    path.chmod(mode)
    return path


# Each case makes the token file in a private folder and returns the path to
# give; the expected text is the whole error banner's, "{p}" the path given
# and "{d}" the folder of the file it leads to.
TOKEN_LF = SECRET.encode() + b"\n"


def file_with(content, mode=0o600):
    return lambda d: put(d / "token", content, mode)


def in_folder(mode):
    def make(d):
        shared = d / "shared"
        shared.mkdir()
        shared.chmod(mode)
        return put(shared / "token", TOKEN_LF)
    return make


def linked(make_target):
    def make(d):
        real = d / "real"
        real.mkdir(mode=0o700)
        (d / "link").symlink_to(make_target(real))
        return d / "link"
    return make


def directory(d):
    (d / "token").mkdir(mode=0o700)
    return d / "token"


def fifo(d):
    os.mkfifo(d / "token", 0o600)
    return d / "token"


def missing(d):
    return d / "token"


def other_owner(d):
    path = put(d / "token", TOKEN_LF)
    os.chown(path, 65534, 65534)
    return path


# Files this test process holds open after removing them.
HELD = []


def removed(d):
    """A file removed from its folder, reached through this process's open
    descriptor of it."""
    path = put(d / "token", TOKEN_LF)
    HELD.append(open(path, "rb"))
    path.unlink()
    return Path(f"/proc/{os.getpid()}/fd/{HELD[-1].fileno()}")


CONTROL = "holds a control character besides one line break at its end"
ACCEPTED = {
    "lf": file_with(TOKEN_LF),
    "crlf": file_with(SECRET.encode() + b"\r\n"),
    "no_line_break": file_with(SECRET.encode()),
    "symlink": linked(file_with(TOKEN_LF)),
    "group_readable": file_with(TOKEN_LF, 0o640),
    "sticky_folder": in_folder(0o1777),
}
REFUSED = {
    "world_readable": (file_with(TOKEN_LF, 0o644), 'is readable by other users; chmod o-r "{p}"'),
    "world_writable": (file_with(TOKEN_LF, 0o602), 'is writable by other users; chmod o-w "{p}"'),
    "world_both": (file_with(TOKEN_LF, 0o606),
                   'is readable and writable by other users; chmod o-rw "{p}"'),
    "writable_folder": (in_folder(0o777),
                        'is in folder "{d}", which other users can write to; chmod o-w "{d}"'),
    "link_into_writable_folder": (
        linked(in_folder(0o777)),
        'is in folder "{d}", which other users can write to; chmod o-w "{d}"'),
    "directory": (directory, "is a directory, not a regular file"),
    "fifo": (fifo, "is a FIFO, not a regular file"),
    "missing": (missing, "cannot be opened: no such file or directory"),
    "removed_while_open": (removed, "has been removed from its folder"),
    "empty": (file_with(b""), "is empty"),
    "only_line_break": (file_with(b"\r\n"), "is empty"),
    "5_kib": (file_with((SECRET * 200).encode()[:5 * 1024]), "is larger than 4 KiB"),
    "nul_inside": (file_with(SECRET[:9].encode() + b"\0" + SECRET[9:].encode() + b"\n"), CONTROL),
    "escape_inside": (file_with(SECRET[:9].encode() + b"\x1b[2J" + SECRET[9:].encode()), CONTROL),
    "lone_carriage_return": (file_with(SECRET.encode() + b"\r"), CONTROL),
    "two_line_breaks": (file_with(TOKEN_LF + b"\n"), CONTROL),
    "other_owner": (
        other_owner,
        'belongs to user 65534, neither root nor the user running skarnwell (0); chown 0 "{p}"'),
}


@pytest.mark.parametrize("make", ACCEPTED.values(), ids=ACCEPTED.keys())
@pytest.mark.parametrize("debug", [False, True], ids=["plain", "debug"])
def test_token_file_accepted(run, secret_netbox, private_dir, make, debug):
    path = make(private_dir)
    r = run("-k", str(path), "-s5", "-T", *(["-d"] if debug else []),
            env=secret_netbox.env(token=None, NO_COLOR="1"))
    assert r.returncode == 0, r.stdout + r.stderr
    assert r.stdout.startswith(b"TENANT ID: 4\n\tName: Umbrella\n"), r.stdout
    assert_no_secret(r)
    if debug:
        assert f'  TokenFile: "{path}",\n  NbActiveOnly'.encode() in r.stderr
        assert b"  NbToken: <nil>,\n" in r.stderr


@pytest.mark.parametrize("make,what", REFUSED.values(), ids=REFUSED.keys())
def test_token_file_refused(run, secret_netbox, private_dir, make, what):
    if make is other_owner and os.geteuid() != 0:
        pytest.skip("giving a file to another user needs root")
    path = make(private_dir)
    real = Path(os.path.realpath(path))
    text = "token file \"{}\" {}".format(path, what.format(p=path, d=real.parent))
    env = secret_netbox.env(token=None)
    r = run("-s5", env=dict(env, QD_NBTOKEN_FILE=str(path)), timeout=10)
    assert (r.returncode, r.stdout) == (2, f"\x1b[1;30;41mERROR:\x1b[0;0;0m {text}\n".encode())
    assert r.stderr.decode().endswith(
        f" [ERROR] main: Received error when reading the token file: {text}\n")
    assert_no_secret(r)
    # In debug mode the text goes to standard error alone, after the dump.
    r = run("-d", "-k", str(path), "-s5", env=dict(env, NO_COLOR="1"), timeout=10)
    assert (r.returncode, r.stdout) == (2, b"")
    assert r.stderr.decode().endswith(f" {text}\n"), r.stderr
    assert_no_secret(r)
    assert not secret_netbox.api_requests()


# Opening a device can act (a watchdog arms, a tape rewinds, a serial line
# rises), and a FIFO's writer wakes: what is not a regular file is refused by
# its kind without being opened.
@pytest.mark.parametrize("make,kind", [
    (lambda d: Path("/dev/null"), "a character device"),
    (fifo, "a FIFO"),
], ids=["device", "fifo"])
def test_token_file_not_regular_is_never_opened(skarnwell_bin, netbox, private_dir, tmp_path, make,
                                                kind):
    if shutil.which("strace") is None:
        pytest.skip("needs strace")
    if os.environ.get("SKARNWELL_SANITIZED") == "1":
        pytest.skip("sanitizer build: its runtime makes calls of its own and cannot be traced")
    path = make(private_dir)
    trace = tmp_path / "trace"
    r = subprocess.run(["strace", "-f", "-qq", "-e", "trace=open,openat,openat2", "-o", str(trace),
                        skarnwell_bin, "-k", str(path)],
                       env=netbox.env(token=None, NO_COLOR="1"), capture_output=True, timeout=30)
    assert (r.returncode, r.stdout.decode()) == \
        (2, f'ERROR: token file "{path}" is {kind}, not a regular file\n')
    opened = [line for line in trace.read_text().splitlines() if f'"{path}"' in line]
    assert opened == [], opened


def test_token_file_of_4_kib_is_read_whole(run, make_netbox, private_dir):
    # 4 KiB with the line break is the most a token file holds: it is read,
    # and the stand-in refuses the token it does not know.
    long_token = "x" * 4095
    path = put(private_dir / "token", long_token.encode() + b"\n")
    nb = make_netbox(token=SECRET)
    r = run("-k", str(path), env=nb.env(token=None, NO_COLOR="1"), timeout=30)
    assert r.returncode == 3, r.stdout + r.stderr
    assert r.stdout == b"ERROR: NetBox answered '403 Forbidden' for 'dcim/sites/': Invalid token\n"
    assert_no_secret(r, long_token[:64])


BOTH = ("Key: 'Args.TokenFile' Error:Field validation for 'TokenFile' failed on the "
        "'excluded_with' tag")


@pytest.mark.parametrize("words,env,status,shown", [
    # Both forms at the same level: refused before any prompt or request.
    (["-k", "{f}", "-t"], {}, 2, f"ERROR: {BOTH}\n"),
    (["-k", "{f}", f"-t{SECRET}"], {}, 2, f"ERROR: {BOTH}\n"),
    ([], {"QD_NBTOKEN": SECRET, "QD_NBTOKEN_FILE": "{f}"}, 2, f"ERROR: {BOTH}\n"),
    ([], {"QD_NBTOKEN": "", "QD_NBTOKEN_FILE": "{f}"}, 2, f"ERROR: {BOTH}\n"),
    # The command line over the environment, either form over both.
    (["-k", "{f}"], {"QD_NBTOKEN": "wrong"}, 0, None),
    (["-k", "{f}"], {"QD_NBTOKEN": "wrong", "QD_NBTOKEN_FILE": "/nonexistent"}, 0, None),
    ([f"-t{SECRET}"], {"QD_NBTOKEN_FILE": "/nonexistent"}, 0, None),
    ([f"--token={SECRET}"], {"QD_NBTOKEN": "wrong", "QD_NBTOKEN_FILE": "/nonexistent"}, 0, None),
], ids=["-k-t", "-k-tTOKEN", "env-both", "env-both-empty-token", "-k-over-env-token",
        "-k-over-env-both", "-t-over-env-file", "--token-over-env-both"])
def test_token_and_token_file_are_one_setting(run, secret_netbox, private_dir, words, env, status,
                                              shown):
    path = str(ACCEPTED["lf"](private_dir))
    words = [w.replace("{f}", path) for w in words]
    env = {k: v.replace("{f}", path) for k, v in env.items()}
    for debug in ([], ["-d"]):
        r = run(*words, *debug, env=secret_netbox.env(token=None, NO_COLOR="1", **env),
                input=b"", timeout=20)
        assert r.returncode == status, r.stdout + r.stderr
        if shown is not None and not debug:
            assert r.stdout.decode() == shown
        if status == 0:
            assert r.stdout.startswith(b"SITE ID: 1\n"), r.stdout
        assert b"Please provide" not in r.stdout
        assert_no_secret(r)


# NO_COLOR: set to a non-empty value, no ANSI sequence; unset or empty, the
# bytes of today.
STYLED = {
    "info": "\x1b[1;30;102mINFO:\x1b[0;0;0m Uploading network definition to Libvirt.\n"
            "\x1b[1;30;102mINFO:\x1b[0;0;0m Network has been created in libvirt.\n",
    "error": "\x1b[1;30;41mERROR:\x1b[0;0;0m Site ID not found. Try without the -s/--site-id "
             "argument/SKARNWELL_SID env var to view a list of valid site IDs.\n",
    "sites": "\x1b[1mSITE ID:\x1b[0;0;0m 5\n\t\x1b[1mName:\x1b[0;0;0m Chicago Edge\n"
             "\t\x1b[1mStatus:\x1b[0;0;0m Active\n\t\x1b[1mRegion:\x1b[0;0;0m North America\n"
             "\t\x1b[1mGroup:\x1b[0;0;0m (N/A)\n\t\x1b[1mFacility:\x1b[0;0;0m CH1\n"
             "\t\x1b[1mTenant:\x1b[0;0;0m Umbrella\n\t\x1b[1m# of VLANs:\x1b[0;0;0m 2\n\n",
    "tenants": "\x1b[1mTENANT ID:\x1b[0;0;0m 5\n\t\x1b[1mName:\x1b[0;0;0m Hooli\n"
               "\t\x1b[1mGroup:\x1b[0;0;0m (N/A)\n"
               "\t\x1b[1mDescription:\x1b[0;0;0m Hooli line one\n\tline two\n"
               "\t\x1b[1mComments:\x1b[0;0;0m (N/A)\n\t\x1b[1m# of VLANs:\x1b[0;0;0m 1\n\n",
}
PLAIN = {
    "info": "INFO: Uploading network definition to Libvirt.\n"
            "INFO: Network has been created in libvirt.\n",
    "error": "ERROR: Site ID not found. Try without the -s/--site-id "
             "argument/SKARNWELL_SID env var to view a list of valid site IDs.\n",
    "sites": "SITE ID: 5\n\tName: Chicago Edge\n\tStatus: Active\n\tRegion: North America\n"
             "\tGroup: (N/A)\n\tFacility: CH1\n\tTenant: Umbrella\n\t# of VLANs: 2\n\n",
    "tenants": "TENANT ID: 5\n\tName: Hooli\n\tGroup: (N/A)\n"
               "\tDescription: Hooli line one\n\tline two\n\tComments: (N/A)\n"
               "\t# of VLANs: 1\n\n",
}
WORDS = {
    "info": ["-s5", "--libvirt-uri=test:///default"],
    "error": ["-s", "999"],
    "sites": [],
    "tenants": ["-s5", "-T"],
}


@pytest.mark.parametrize("no_color,want", [(None, STYLED), ("", STYLED), ("1", PLAIN),
                                           ("false", PLAIN)], ids=["unset", "empty", "1", "false"])
@pytest.mark.parametrize("what", sorted(WORDS))
def test_no_color_banners_and_listings(run, netbox, no_color, want, what):
    r = run(*WORDS[what], env=netbox.env(NO_COLOR=no_color))
    assert r.returncode == (3 if what == "error" else 0), r.stderr
    out = r.stdout.decode()
    if what in ("sites", "tenants"):  # the listing's last block, whole
        assert out.endswith(want[what]), out
        assert ("\x1b" in out) == (want is STYLED)
    else:
        assert out == want[what]


def test_no_color_prompt_and_cancel(on_terminal):  # noqa: F811
    t = on_terminal("-t", env=clean_env(SKARNWELL_NBURI=DEAD_NETBOX, NO_COLOR="1"))
    prompt = (b"Password (will not echo back to prevent shoulder-surfing;\n"
              b"press ctrl-c or ctrl-z to exit): ")
    t.expect(ASK + prompt)
    t.type(b"\x03")
    assert t.wait() == 1
    assert t.out == ASK + prompt + b"\nCanceling and exiting; try running " + ARGV0.encode() + \
        b" again.\nERROR: no password was provided\n"


# The units, installed into a prefix of their own.
UNITS = "lib/systemd/system"
EXAMPLE = "share/doc/skarnwell/examples/skarnwell-sync.conf"
TMPFILES = "lib/tmpfiles.d/skarnwell.conf"


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    build = os.environ.get("SKARNWELL_BUILD_DIR")
    if not build:
        pytest.skip("SKARNWELL_BUILD_DIR is not set (CTest sets it)")
    prefix = tmp_path_factory.mktemp("prefix")
    subprocess.run(["cmake", "--install", build, "--prefix", str(prefix)], check=True,
                   capture_output=True, timeout=120)
    return prefix


def verify(*paths):
    return subprocess.run(["systemd-analyze", "verify", "--man=no", *map(str, paths)],
                          capture_output=True, text=True, timeout=60,
                          env=clean_env(SYSTEMD_LOG_COLOR="0"))


def test_units_pass_systemd_analyze_verify(installed, tmp_path):
    if shutil.which("systemd-analyze") is None:
        pytest.skip("systemd-analyze is not installed (Debian's systemd package)")
    units = installed / UNITS
    instances = [units / "skarnwell-sync@example.service", units / "skarnwell-sync@example.timer"]
    r = verify(*instances)
    assert (r.returncode, r.stdout, r.stderr) == (0, "", "")
    # The check is a real one: a copy whose binary is gone fails it.
    copy = tmp_path / "units"
    shutil.copytree(units, copy)
    unit = copy / "skarnwell-sync@.service"
    unit.write_text(unit.read_text().replace(str(installed / "bin"), str(tmp_path / "gone")))
    r = verify(copy / "skarnwell-sync@example.service")
    assert r.returncode != 0 and "is not executable" in r.stderr, r.stderr


def squatted(folder, mode):
    def make():
        folder.mkdir()
        os.chown(folder, 65534, 65534)
        folder.chmod(mode)
    return make


# /run/lock is writable by every user: the lock folder is made at boot as
# root's, and one that another user made first is given back to root.
@pytest.mark.parametrize("before", ["missing", "another user's", "another user's, open to all"])
def test_the_lock_folder_is_root_s_from_boot(installed, tmp_path, before):
    if shutil.which("systemd-tmpfiles") is None:
        pytest.skip("systemd-tmpfiles is not installed (Debian's systemd package)")
    if os.geteuid() != 0:
        pytest.skip("giving a folder to another user needs root")
    root = tmp_path / "root"
    (root / "run/lock").mkdir(parents=True)
    (root / "run/lock").chmod(0o1777)
    folder = root / "run/lock/skarnwell"
    {"missing": lambda: None, "another user's": squatted(folder, 0o755),
     "another user's, open to all": squatted(folder, 0o777)}[before]()
    r = subprocess.run(["systemd-tmpfiles", "--create", f"--root={root}",
                        str(installed / TMPFILES)], capture_output=True, text=True, timeout=60)
    assert (r.returncode, r.stderr) == (0, "")
    st = os.lstat(folder)
    assert stat.S_ISDIR(st.st_mode)
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (0, 0, 0o755)


def unit_settings(unit_text):
    """The [Service] settings of a unit: name -> list of values."""
    out = {}
    section = None
    for line in unit_text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = line
            continue
        if section == "[Service]":
            key, value = line.split("=", 1)
            out.setdefault(key, []).append(value)
    return out


def environment_file(text):
    """KEY=value lines of a systemd environment file, as systemd reads them."""
    env = {}
    for line in text.splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        key, value = line.split("=", 1)
        env[key.strip()] = shlex.split(value)[0] if value.strip() else ""
    return env


def expand(word, env):
    # ${NAME} as systemd expands it in ExecStart: one word, unset is empty.
    return re.sub(r"\$\{(\w+)\}", lambda m: env.get(m.group(1), ""), word)


def service_run(installed, netbox, libvirtd, tmp_path, unset=()):  # noqa: F811
    """The words and environment of the service's ExecStart line, as systemd
    would run it for skarnwell-sync@example: the example settings file
    (pointed at the stand-in and the private daemon, without the settings
    named in unset), the unit's own Environment= lines and a token
    credential."""
    unit = (installed / UNITS / "skarnwell-sync@.service").read_text()
    settings = unit_settings(unit)
    assert settings["EnvironmentFile"] == ["/etc/skarnwell/%i.conf"]
    assert settings["LoadCredential"] == ["nbtoken:/etc/skarnwell/%i.token"]
    # The credential: the token file as systemd hands it over, in the
    # service's own folder.
    creds = tmp_path / "credentials"
    creds.mkdir(mode=0o700)
    put(creds / "nbtoken", b"0123456789abcdef0123456789abcdef01234567\n", 0o400)
    # Every line of the example settings file as shipped but these.
    example = (installed / EXAMPLE).read_text()
    ours = {"SKARNWELL_NBURI": netbox.url, "SKARNWELL_SID": "5", "SKARNWELL_LVURI": libvirtd.uri}
    for key, value in ours.items():
        example, n = re.subn(rf"(?m)^{key}=.*$", f"{key}={value}", example)
        assert n == 1, key
    for key in unset:
        example, n = re.subn(rf"(?m)^{key}=", f"#{key}=", example)
        assert n == 1, key
    env = clean_env(**environment_file(example))
    assert env["SKARNWELL_FAST"] == "1"
    for assignment in settings["Environment"]:
        key, value = assignment.split("=", 1)
        env[key] = value.replace("%d", str(creds)).replace("%i", "example")
    (command,) = settings["ExecStart"]
    words = [expand(w, env) for w in shlex.split(command)]
    assert words[0] == str(installed / "bin/skarnwell")
    return words, env, settings


def test_the_service_keeps_the_network_in_step(installed, netbox, libvirtd, tmp_path):  # noqa: F811
    words, env, _ = service_run(installed, netbox, libvirtd, tmp_path)
    try:
        for banner in ("Network has been created in libvirt.",
                       "Network is unchanged in libvirt."):
            r = subprocess.run(words, env=env, capture_output=True, timeout=120)
            assert r.returncode == 0, r.stdout + r.stderr
            assert r.stdout.decode() == \
                f"INFO: Uploading network definition to Libvirt.\nINFO: {banner}\n"
            assert r.stderr == b""
        info = libvirtd.net_info("Chicago Edge_Cloud")
        assert info is not None and info.get("Autostart") == "yes"
    finally:
        libvirtd.remove_net("Chicago Edge_Cloud")


# A settings file that names no site is a mistake, not a site listing that
# leaves the unit "succeeded" while no network is kept in step.
@pytest.mark.parametrize("unset,text", [
    (["SKARNWELL_SID"],
     "invalid argument for flag `-s, --site-id' (expected uint64): \"\" is not an integer\n"),
], ids=["no_site"])
def test_the_service_without_a_site_fails(installed, netbox, tmp_path, unset, text):
    class NoDaemon:
        uri = "test:///default"
    words, env, _ = service_run(installed, netbox, NoDaemon(), tmp_path, unset=unset)
    r = subprocess.run(words, env=env, capture_output=True, timeout=60)
    assert (r.returncode, r.stdout) == (2, b""), r.stdout
    # The parser's own two lines: the text, then the text after a date.
    assert re.fullmatch(re.escape(text) + r"\d{4}/\d\d/\d\d \d\d:\d\d:\d\d " + re.escape(text),
                        r.stderr.decode()), r.stderr
    assert not netbox.api_requests()


def syscall_set(name):
    """The system calls of a systemd set (@system-service), nested sets
    expanded."""
    r = subprocess.run(["systemd-analyze", "syscall-filter", name], capture_output=True,
                       text=True, timeout=30, check=True)
    out = set()
    for line in r.stdout.splitlines()[1:]:
        word = line.strip()
        if not line.startswith(" ") or not word or word.startswith("#"):
            continue
        out |= syscall_set(word) if word.startswith("@") else {word}
    return out


def test_the_service_stays_within_its_system_call_filter(installed, netbox, libvirtd,  # noqa: F811
                                                         tmp_path):
    """Without a running systemd the filter cannot be applied; the calls an
    import makes, traced, must all be among those it lets through."""
    if shutil.which("strace") is None or shutil.which("systemd-analyze") is None:
        pytest.skip("needs strace and systemd-analyze")
    if os.environ.get("SKARNWELL_SANITIZED") == "1":
        pytest.skip("sanitizer build: its runtime makes calls of its own and cannot be traced")
    words, env, settings = service_run(installed, netbox, libvirtd, tmp_path)
    allowed = set()
    for rule in settings["SystemCallFilter"]:
        names = set().union(*(syscall_set(n) if n.startswith("@") else {n}
                              for n in rule.lstrip("~").split()))
        allowed = allowed - names if rule.startswith("~") else allowed | names
    used = set()
    try:
        for i in range(2):  # created, then unchanged
            trace = tmp_path / f"trace{i}"
            r = subprocess.run(["strace", "-f", "-qq", "-o", str(trace), *words], env=env,
                               capture_output=True, timeout=120)
            assert r.returncode == 0, r.stdout + r.stderr
            used |= set(re.findall(r"(?m)^\d+\s+([a-z_0-9]+)\(", trace.read_text()))
    finally:
        libvirtd.remove_net("Chicago Edge_Cloud")
    assert {"openat", "connect", "sendto", "recvfrom", "read"} <= used
    assert used - {"execve"} <= allowed, sorted(used - allowed)


def fleet_table():
    """The README's table of what a host's timer costs NetBox per hour: rows
    of (VLANs, {column heading: (requests, seconds)})."""
    text = (ROOT / "README.md").read_text()
    text = text[text.index("**What a fleet costs NetBox.**"):]
    text = text[text.index("\n|") + 1:]
    lines = text[:text.index("\n\n")].splitlines()
    heads = [h.strip() for h in lines[0].strip("|").split("|")]
    rows = []
    for line in lines[2:]:
        cells = [c.strip() for c in line.strip("|").split("|")]
        figures = [tuple(float(x) for x in c.split(" / ")) for c in cells[1:]]
        rows.append((int(cells[0].split()[0]), dict(zip(heads[1:], figures))))
    return rows


# The table's columns: the settings of each, as the runs take them.
FLEET_COLUMNS = {
    "Default: requests / NetBox seconds": {},
    "`SKARNWELL_PAGE_SIZE=1000`": {"SKARNWELL_PAGE_SIZE": "1000"},
    "`SKARNWELL_FAST=1` (the example's)": {"SKARNWELL_FAST": "1"},
}


@pytest.mark.parametrize("vlans,figures", fleet_table(),
                         ids=[f"{v}_vlans" for v, _ in fleet_table()])
def test_the_fleet_figures_are_what_a_run_costs(run, make_netbox, vlans, figures):
    """Four runs an hour against the stand-in of a NetBox 4.7 (pages of 50,
    NetBox's default) with the cost model of bench/fast: the requests and the
    model's seconds of each column."""
    assert list(figures) == list(FLEET_COLUMNS)
    nb = make_netbox(datasets.scaled(sites=20, tenants=20, vlans_per_site=vlans),
                     page_size=50, version="4.7", workers=2, cost_per_request=0.040,
                     cost_per_object=0.00038)
    for column, settings in FLEET_COLUMNS.items():
        before = len(nb.api_requests())
        r = run("-s", "1", env=nb.env(NO_COLOR="1", **settings), timeout=120)
        assert r.returncode == 0, r.stderr
        served = nb.api_requests()[before:]
        per_hour = (4 * len(served), round(4 * sum(x["served_s"] for x in served), 1))
        assert per_hour == figures[column], column
