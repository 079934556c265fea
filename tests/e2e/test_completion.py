"""Shell completion end to end: the binary's completion mode, the bash
completion file that calls it, fed the words bash really hands over, and the
zsh and fish scripts in the shells themselves."""
import os
import pty
import select
import shlex
import signal
import subprocess
import time
from pathlib import Path

import pytest

from conftest import TOKEN, clean_env

ROOT = Path(__file__).resolve().parents[2]
SCRIPT = ROOT / "scripts" / "completion" / "skarnwell.bash"


def complete(run, *words, shell="bash", **env):
    return run(*words, env=clean_env(SKARNWELL_COMPLETE=shell, **env), timeout=10)


# None of these command lines is run: no version, no help, no parse error,
# no NetBox request (nothing listens at that address).
@pytest.mark.parametrize("words,want", [
    (["--s"], "--site-id=\n"),
    (["--o"], "--outfile=\n"),
    (["--to"], "--token\n--token=\n--token-file=\n"),
    (["-s", "12", "--pub"], "--pubcloud-only\n"),
    (["--site-id", ""], ""),
    (["--", "-"], ""),
    (["-v"], "-v\n"),
    (["--help"], "--help\n"),
    (["-s", "-5"], ""),
    (["-s", "12", "-T5", "--he"], "--help\n"),
])
def test_candidates(run, words, want):
    r = complete(run, *words, QD_NBTOKEN=TOKEN, SKARNWELL_NBURI="http://127.0.0.1:9/")
    assert (r.returncode, r.stdout.decode(), r.stderr) == (0, want, b"")


# The zsh and fish scripts ask for libvirt URIs only; every shell gets the
# same candidates.
@pytest.mark.parametrize("shell", ["bash", "zsh", "fish"])
@pytest.mark.parametrize("words,default,want", [
    (["--libvirt-uri="], None,
     "--libvirt-uri=qemu:///system\n--libvirt-uri=qemu:///session\n"
     "--libvirt-uri=network:///system\n"),
    (["-s", "12", "-lqemu:///se"], None, "-lqemu:///session\n"),
    (["--libvirt-uri=q"], "qemu+ssh://kvm1/system",
     "--libvirt-uri=qemu+ssh://kvm1/system\n--libvirt-uri=qemu:///system\n"
     "--libvirt-uri=qemu:///session\n"),
    (["--libvirt-uri="], "", "--libvirt-uri=qemu:///system\n--libvirt-uri=qemu:///session\n"
     "--libvirt-uri=network:///system\n"),
])
def test_libvirt_uris(run, shell, words, default, want):
    r = complete(run, *words, shell=shell, LIBVIRT_DEFAULT_URI=default)
    assert (r.returncode, r.stdout.decode(), r.stderr) == (0, want, b"")


@pytest.mark.parametrize("shell", ["tcsh", ""])
def test_unsupported_shell(run, shell):
    r = complete(run, "--s", shell=shell)
    assert (r.returncode, r.stdout) == (2, b"")
    assert r.stderr == (f'SKARNWELL_COMPLETE: unsupported shell "{shell}" '
                        '(supported: bash, zsh, fish)\n').encode()


def bash_complete(binary, line, point, words, cword, cur, prev):
    """Runs the completion function as bash would call it; returns the
    candidates and whether it asked for no blank after the word."""
    script = f"""
source {SCRIPT}
complete -p skarnwell
nospace=no
compopt() {{ [[ "$*" == "-o nospace" ]] && nospace=yes; }}
COMP_LINE=$1 COMP_POINT=$2 COMP_CWORD=$3
shift 3
COMP_WORDS=("$@")
_skarnwell {binary} "$CUR" "$PREV"
echo "nospace=$nospace"
printf '%s\\n' "${{COMPREPLY[@]}}"
"""
    env = clean_env(CUR=cur, PREV=prev)
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", script, "bash", line, str(point),
                        str(cword), *words], env=env, capture_output=True, timeout=10)
    assert r.returncode == 0, r.stderr
    out = r.stdout.decode().splitlines()
    assert out[0] == "complete -o default -F _skarnwell skarnwell"
    return [l for l in out[2:] if l], out[1] == "nospace=yes"


# COMP_WORDS and friends as bash sets them (it splits at "=" and ":" too).
@pytest.mark.parametrize("line,words,cword,cur,prev,want,nospace", [
    ("skarnwell --si", ["skarnwell", "--si"], 1, "--si", "skarnwell", ["--site-id="], True),
    ("skarnwell --deb", ["skarnwell", "--deb"], 1, "--deb", "skarnwell", ["--debug"], False),
    ("skarnwell --tok", ["skarnwell", "--tok"], 1, "--tok", "skarnwell",
     ["--token", "--token=", "--token-file="], False),
    # After "=" a value is typed: nothing, so bash completes file names.
    ("skarnwell --site-id=", ["skarnwell", "--site-id", "="], 2, "", "--site-id", [], False),
    ("skarnwell --outfile=a:b", ["skarnwell", "--outfile", "=", "a", ":", "b"], 5, "b", ":",
     [], False),
    # Taken apart, the last piece would look like a fresh option word.
    ("skarnwell --outfile=a:-", ["skarnwell", "--outfile", "=", "a", ":", "-"], 5, "-", ":",
     [], False),
    # The split pieces are joined again: --site-id=5 took its value.
    ("skarnwell --site-id=5 --pub", ["skarnwell", "--site-id", "=", "5", "--pub"], 4, "--pub",
     "5", ["--pubcloud-only"], False),
    ("skarnwell -l=qemu:///system -s", ["skarnwell", "-l", "=", "qemu", ":", "///system", "-s"],
     6, "-s", "///system", ["-s"], False),
    ("skarnwell -s ", ["skarnwell", "-s", ""], 2, "", "-s", [], False),
    ("skarnwell -n 'my net' --lib", ["skarnwell", "-n", "'my net'", "--lib"], 3, "--lib",
     "'my net'", ["--libvirt-uri", "--libvirt-uri=", "--libvirt-netname=",
                  "--libvirt-bridge="], False),
    ("skarnwell -- -", ["skarnwell", "--", "-"], 2, "-", "--", [], False),
    # A URI in pieces: bash replaces only the piece after the last ":" or "=".
    ("skarnwell --libvirt-uri=", ["skarnwell", "--libvirt-uri", "="], 2, "", "--libvirt-uri",
     ["qemu:///system", "qemu:///session", "network:///system"], False),
    ("skarnwell --libvirt-uri=qemu:///se",
     ["skarnwell", "--libvirt-uri", "=", "qemu", ":", "///se"], 5, "///se", ":",
     ["///session"], False),
    ("skarnwell -l=qemu:", ["skarnwell", "-l", "=", "qemu", ":"], 4, "", ":",
     ["///system", "///session"], False),
    ("skarnwell -lnet", ["skarnwell", "-lnet"], 1, "-lnet", "skarnwell",
     ["-lnetwork:///system"], False),
])
def test_bash_function(skarnwell_bin, line, words, cword, cur, prev, want, nospace):
    got = bash_complete(skarnwell_bin, line, len(line), words, cword, cur, prev)
    assert got == (want, nospace)


def test_bash_function_cursor_inside_a_word(skarnwell_bin):
    # "skarnwell --deb|ug": only the part before the cursor counts.
    line = "skarnwell --debug"
    got = bash_complete(skarnwell_bin, line, len("skarnwell --de"), ["skarnwell", "--debug"], 1,
                        "--de", "skarnwell")
    assert got == (["--detail", "--debug"], False)


# The zsh and fish scripts that the build writes from the option table, run
# by the shells themselves with the binary first on PATH as "skarnwell".

@pytest.fixture
def shell_env(skarnwell_bin, tmp_path):
    """An environment of the shells' own: a home of its own, the binary on
    PATH, and a directory with one file to complete."""
    home = tmp_path / "home"
    (home / "dir").mkdir(parents=True)
    (home / "dir" / "net.xml").write_text("")
    path = f"{Path(skarnwell_bin).parent}:{os.environ.get('PATH', '/usr/bin:/bin')}"
    return clean_env(HOME=str(home), XDG_CONFIG_HOME=str(home / ".config"),
                     XDG_DATA_HOME=str(home / ".local/share"), PATH=path, TERM="xterm")


def scripts(skarnwell_bin):
    return Path(skarnwell_bin).parent / "completion"


def fish_complete(skarnwell_bin, env, line):
    """The candidates fish offers for line, each with its description."""
    script = f"source {scripts(skarnwell_bin) / 'skarnwell.fish'}; complete -C {shlex.quote(line)}"
    r = subprocess.run(["fish", "--no-config", "-c", script], env=env, cwd=env["HOME"],
                       capture_output=True, timeout=30)
    assert (r.returncode, r.stderr) == (0, b""), r.stderr
    return [tuple(l.split("\t", 1)) if "\t" in l else (l, "")
            for l in r.stdout.decode().splitlines()]


def test_fish_lists_every_long_option(skarnwell_bin, run, shell_env):
    table = complete(run, "--", shell="fish").stdout.decode().split()
    got = fish_complete(skarnwell_bin, shell_env, "skarnwell --")
    assert {name.rstrip("=") for name, _ in got} == {name.rstrip("=") for name in table}
    assert all(desc for _, desc in got), got
    assert ("--libvirt-bridge", "The name of the hypervisor's OVS bridge interface that the "
            "network should bridge with. You most likely do not want to change this.") in got


@pytest.mark.parametrize("line,want", [
    ("skarnwell --ou", ["--outfile", "--outfile="]),
    ("skarnwell --outfile=dir/n", ["--outfile=dir/net.xml"]),
    ("skarnwell -odir/", ["-odir/net.xml"]),
    ("skarnwell -o=dir/", ["-o=dir/net.xml"]),
    ("skarnwell --libvirt-uri=qemu:///se", ["--libvirt-uri=qemu:///session"]),
    ("skarnwell -s 5 -lnet", ["-lnetwork:///system"]),
    ("skarnwell -s 5 --pubc", ["--pubcloud-only"]),
    # No file names for a site id, nor for an optional value in the next word.
    ("skarnwell -s ", []),
    ("skarnwell -o ", []),
    ("skarnwell -l ", []),
])
def test_fish_values(skarnwell_bin, shell_env, line, want):
    assert [name for name, _ in fish_complete(skarnwell_bin, shell_env, line)] == want


def test_zsh_reads_the_function(skarnwell_bin):
    r = subprocess.run(["zsh", "-n", str(scripts(skarnwell_bin) / "_skarnwell")],
                       capture_output=True, timeout=30)
    assert (r.returncode, r.stdout, r.stderr) == (0, b"", b"")


def test_zsh_completes_on_a_terminal(skarnwell_bin, shell_env):
    """An interactive zsh on a pseudo-terminal with compinit and the script on
    $fpath: each line is typed with a TAB, then "@" and Enter, and a
    function named skarnwell shows the words it got. The "@" keeps the "="
    that zsh would take back from "--outfile=" at Enter."""
    home = Path(shell_env["HOME"])
    (home / ".zshrc").write_text(
        f"fpath=({scripts(skarnwell_bin)} $fpath)\n"
        f"autoload -U compinit && compinit -u -d {home / '.zcompdump'}\n"
        "skarnwell() { print -r -- \"RAN<$*>\" }\n"
        "PS1='zsh> '\n")
    cases = [
        ("skarnwell --ou", "--outfile=@"),
        ("skarnwell --outfile=dir/n", "--outfile=dir/net.xml @"),
        ("skarnwell -lqemu:///se", "-lqemu:///session @"),
        ("skarnwell -lnet", "-lnetwork:///system @"),
        ("skarnwell -l=net", "-l=network:///system @"),
        ("skarnwell -odir/n", "-odir/net.xml @"),
        ("skarnwell -o=dir/n", "-o=dir/net.xml @"),
        ("skarnwell -s 5 --pubc", "-s 5 --pubcloud-only @"),
        ("skarnwell -T", "-T@"),
    ]
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(home)
            os.execve("/usr/bin/zsh", ["zsh", "-i"], {**shell_env, "ZDOTDIR": str(home)})
        finally:
            os._exit(127)
    out = b""

    def expect(text):
        nonlocal out
        deadline = time.monotonic() + 20
        while text not in out:
            left = deadline - time.monotonic()
            assert left > 0 and select.select([fd], [], [], left)[0], \
                f"never saw {text!r}; output so far {out!r}"
            try:
                out += os.read(fd, 4096)
            except OSError:
                pytest.fail(f"zsh ended; output so far {out!r}")

    try:
        for line, want in cases:
            expect(b"zsh> ")
            out = b""
            os.write(fd, line.encode() + b"\t@\r")
            expect(b"RAN<")
            at = out.index(b"RAN<") + 4
            expect(b">")
            assert out[at:out.index(b">", at)].decode() == want, line
    finally:
        os.kill(pid, signal.SIGKILL)
        os.waitpid(pid, 0)
        os.close(fd)
