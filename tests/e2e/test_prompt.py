"""The token prompt on a pseudo-terminal: the bytes shown, cancelling with
ctrl-c and ctrl-z, end of input, empty entries, the terminal echoing again
afterwards, standard input that is not a terminal, and a typed token reaching
NetBox unchanged. Every read from the terminal has a deadline; a child that
outlives its test is killed."""
import os
import pty
import select
import signal
import termios
import time

import pytest

from conftest import clean_env
from netbox_stub import datasets
from netbox_stub.server import StubServer

WAIT = 20  # seconds allowed for any one expected output or exit

# An invocation path that is neither absolute nor a base name: the cancel text
# must show it exactly as given.
ARGV0 = "./odd/../path/skarnwell"
ASK = b"Please provide your NetBox token.\n"
PROMPT = (b"\x1b[1;30;1;47mPassword (will not echo back to prevent shoulder-surfing;\n"
          b"press ctrl-c or ctrl-z to exit)\x1b[5m:\x1b[0;0;0m ")
ERROR = b"\x1b[1;30;41mERROR:\x1b[0;0;0m "
EMPTY = ERROR + b"Password cannot be empty.\n\n"
CANCEL = (b"\nCanceling and exiting; try running \x1b[1m" + ARGV0.encode() +
          b"\x1b[0;0;0m again.\n" + ERROR + b"no password was provided\n")
# Nothing listens there: a run that gets past the prompt fails fast, on loopback.
DEAD_NETBOX = "http://127.0.0.1:9/"


class TerminalRun:
    """The binary on the slave side of a new pseudo-terminal (its controlling
    terminal, so the interrupt and stop keys raise signals), standard error
    to a file. Output processing is off so the bytes arrive as written."""

    def __init__(self, binary, args, env, stderr_path):
        err_fd = os.open(stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                attrs = termios.tcgetattr(0)
                attrs[1] &= ~termios.OPOST
                termios.tcsetattr(0, termios.TCSANOW, attrs)
                os.dup2(err_fd, 2)
                os.execve(binary, [ARGV0, *args], env)
            finally:
                os._exit(127)
        os.close(err_fd)
        self.stderr_path = stderr_path
        self.out = b""
        self.mark = 0
        self.status = None

    def _read(self, deadline):
        left = deadline - time.monotonic()
        if left <= 0:
            return False
        ready, _, _ = select.select([self.fd], [], [], left)
        if not ready:
            return False
        try:
            data = os.read(self.fd, 4096)
        except OSError:  # EIO: the slave side is closed
            return False
        self.out += data
        return bool(data)

    def expect(self, text):
        """Waits for text after what was expected before."""
        deadline = time.monotonic() + WAIT
        while (at := self.out.find(text, self.mark)) < 0:
            assert self._read(deadline), f"never saw {text!r}; output so far {self.out!r}"
        self.mark = at + len(text)

    def echo_on(self):
        return bool(termios.tcgetattr(self.fd)[3] & termios.ECHO)

    def type(self, keys):
        """Types once echo is off, so that nothing typed is shown."""
        deadline = time.monotonic() + WAIT
        while self.echo_on():
            assert time.monotonic() < deadline, "echo never went off"
            time.sleep(0.005)
        os.write(self.fd, keys)

    def wait(self):
        """Waits for the exit and returns its status, with all output read."""
        deadline = time.monotonic() + WAIT
        while True:
            pid, status = os.waitpid(self.pid, os.WNOHANG)
            if pid:
                self.status = os.waitstatus_to_exitcode(status)
                break
            assert time.monotonic() < deadline, f"no exit; output so far {self.out!r}"
            self._read(min(deadline, time.monotonic() + 0.05))
        while self._read(time.monotonic() + 0.2):
            pass
        return self.status

    @property
    def stderr(self):
        with open(self.stderr_path, "rb") as f:
            return f.read()

    def close(self):
        if self.status is None:
            try:
                os.kill(self.pid, signal.SIGKILL)
                os.waitpid(self.pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        os.close(self.fd)


@pytest.fixture
def on_terminal(skarnwell_bin, tmp_path):
    runs = []

    def start(*args, env=None):
        r = TerminalRun(skarnwell_bin, args,
                        env if env is not None else clean_env(SKARNWELL_NBURI=DEAD_NETBOX),
                        tmp_path / f"stderr{len(runs)}")
        runs.append(r)
        return r

    yield start
    for r in runs:
        r.close()


# keys typed at each prompt, then what follows the last prompt
CASES = {
    "interrupt": ([b"\x03"], CANCEL),
    "terminal stop": ([b"\x1a"], CANCEL),
    "empty then interrupt": ([b"\n", b"\x03"], b"\n" + EMPTY + PROMPT + CANCEL),
    "blanks then stop": ([b" \t  \n", b"\x1a"], b"\n" + EMPTY + PROMPT + CANCEL),
    "end of input": ([b"\x04"], b"\n" + ERROR + b"EOF\n"),
}


@pytest.mark.parametrize("keys,tail", CASES.values(), ids=CASES.keys())
def test_prompt_fails_or_is_cancelled(on_terminal, keys, tail):
    t = on_terminal("-t")
    for k in keys:
        t.expect(PROMPT)
        t.type(k)
    assert t.wait() == 1
    assert t.out == ASK + PROMPT + tail
    assert t.echo_on()
    errors = [l for l in t.stderr.splitlines() if b"[ERROR] main:" in l]
    assert len(errors) == 1
    assert errors[0].endswith(b"main: Received error when getting NetBox token: " +
                              tail.rsplit(ERROR, 1)[1].rstrip(b"\n"))


# -t bare, an empty --token= and an empty QD_NBTOKEN all ask for the token
TRIGGERS = {"bare option": (["-t"], {}), "empty value": (["--token="], {}),
            "empty variable": ([], {"QD_NBTOKEN": ""})}


@pytest.mark.parametrize("args,env", TRIGGERS.values(), ids=TRIGGERS.keys())
def test_prompt_triggers(on_terminal, args, env):
    t = on_terminal(*args, env=clean_env(SKARNWELL_NBURI=DEAD_NETBOX, **env))
    t.expect(ASK + PROMPT)
    assert t.out == ASK + PROMPT
    t.type(b"\x03")
    assert t.wait() == 1


@pytest.mark.parametrize("args,env", TRIGGERS.values(), ids=TRIGGERS.keys())
def test_not_a_terminal_fails_at_once(run, args, env):
    r = run(*args, env=clean_env(SKARNWELL_NBURI=DEAD_NETBOX, **env), input=b"tok\n",
            timeout=WAIT)
    assert r.returncode == 1
    assert r.stdout == ASK + ERROR + b"Inappropriate ioctl for device\n"


def test_typed_token_reaches_netbox(on_terminal):
    """The entry is taken as typed, blanks included; the prompt then gives the
    signals back, and the run goes on to list the sites."""
    typed = "  tok-en  "
    with StubServer(datasets.demo(), token="tok-en") as nb:
        t = on_terminal("-t", env=clean_env(SKARNWELL_NBURI=nb.base_url))
        t.expect(ASK + PROMPT)
        t.type(typed.encode() + b"\n")
        assert t.wait() == 0, t.stderr
        assert t.echo_on()
        auths = {v for r in nb.requests for k, v in r["headers"] if k.lower() == "authorization"}
    assert auths == {"Token " + typed}
    assert typed.encode() not in t.out
