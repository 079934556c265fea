"""Shell completion end to end: the binary's completion mode and the bash
completion file that calls it, fed the words bash really hands over."""
import subprocess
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
    (["--to"], "--token\n--token=\n"),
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
     ["--token", "--token="], False),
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
