"""The main job against NetBox 4.6 answers: the same listings and
definitions as from NetBox 3.1 with the same data, v2 tokens sent as bearer
tokens, and refused tokens of both forms."""
import re

import pytest

from nbfixtures import TOKEN, header
from netbox_stub import datasets, v46

ERROR_BANNER = "\x1b[1;30;41mERROR:\x1b[0;0;0m "

JOBS = {
    "site listing": [],
    "active sites": ["-a"],
    "tenant listing": ["-s", "1", "-T"],
    "public-cloud tenant listing": ["-s", "1", "-T", "-p"],
    "definition": ["-s", "1"],
    "public-cloud definition": ["-s", "1", "-p"],
    "one tenant": ["-s", "1", "-T1"],
    "another site": ["-s", "5", "-T4", "-a"],
}


@pytest.mark.parametrize("job", JOBS)
def test_the_main_jobs_read_the_same_from_46(run, make_netbox, job):
    old = make_netbox(datasets.demo(both_fields=True))
    new = make_netbox(datasets.demo(both_fields=True), version="4.6")
    want = run(*JOBS[job], env=old.env(), timeout=30)
    got = run(*JOBS[job], env=new.env(token=v46.DEFAULT_TOKEN_V2), timeout=30)
    assert want.returncode == 0, want.stderr
    assert got.returncode == 0, got.stderr
    assert got.stdout == want.stdout
    assert got.stdout  # every job prints something with this data
    reqs = new.api_requests()
    assert [(r["path"], r["query"]) for r in reqs] == \
        [(r["path"], r["query"]) for r in old.api_requests()]
    assert {header(r, "Authorization") for r in reqs} == {"Bearer " + v46.DEFAULT_TOKEN_V2}


def test_a_v1_token_still_works_with_46(run, make_netbox):
    nb = make_netbox(version="4.6")
    res = run("-s", "5", env=nb.env(token=TOKEN), timeout=30)
    assert res.returncode == 0, res.stderr
    assert {header(r, "Authorization") for r in nb.api_requests()} == {"Token " + TOKEN}


@pytest.mark.parametrize("token, detail", [
    ("0000000000000000000000000000000000000000", "Invalid v1 token"),
    ("nbt_K7dQ2mXw9LpA.not-the-secret", "Invalid v2 token"),
    ("nbt_nodot", "Invalid authorization header: Could not parse key from v2 token. Did you "
     "mean to use 'Token' instead of 'Bearer'?"),
])
@pytest.mark.parametrize("args, path, step", [
    ([], "dcim/sites/", "printing sites"),
    (["-s", "1"], "dcim/sites/1/", "fetching site ID '1'"),
])
def test_refused_tokens_of_both_forms(run, make_netbox, token, detail, args, path, step):
    nb = make_netbox(version="4.6")
    res = run(*args, env=nb.env(token=token), timeout=30)
    text = f"NetBox answered '403 Forbidden' for '{path}': {detail}"
    assert res.returncode == 3
    assert res.stdout.decode() == ERROR_BANNER + text + "\n"
    assert re.search(r"\[ERROR\] main: Received error when " + re.escape(f"{step}: {text}") + "$",
                     res.stderr.decode(), re.M)
    assert len(nb.api_requests()) == 1


def test_46_site_not_found(run, make_netbox):
    nb = make_netbox(version="4.6")
    res = run("-s", "99", env=nb.env(token=v46.DEFAULT_TOKEN_V2), timeout=30)
    assert res.returncode == 3
    assert res.stdout.decode().startswith(ERROR_BANNER + "Site ID not found.")
    assert '{"detail":"No Site matches the given query."}' in res.stderr.decode()
