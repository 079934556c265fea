"""The benchmark's workloads, the data sets they run on, and the command lines
of skarnwell and of its two references for each of them."""
import dataclasses
from pathlib import Path

from standin import PYTHON, TOKEN

PEER = Path(__file__).resolve().parent / "peer.py"


@dataclasses.dataclass(frozen=True)
class Scale:
    sites: int
    tenants: int
    vlans: int  # on site 1, at most 4094

    def dataset(self):
        return (f"scaled:sites={self.sites},tenants={self.tenants},"
                f"vlans_per_site={self.vlans},site_for_vlans=1")

    def halved(self):
        return Scale(self.sites, self.tenants // 2, self.vlans // 2)


FULL = Scale(sites=2000, tenants=2000, vlans=4094)
QUICK = Scale(sites=120, tenants=120, vlans=230)


@dataclasses.dataclass
class Workload:
    key: str
    title: str  # filled in with the page counts once the tool has run
    standin: str  # "full", "half" or "costly"
    tool_args: list
    peer_args: list = None  # None: no Python peer for this workload
    fetches: bool = True  # False: curl --version stands for the transport
    # The tool once more under another name, with more environment; a
    # workload with variants compares them with the plain run instead of curl.
    variants: dict = dataclasses.field(default_factory=dict)
    max_rounds: int = None  # measured in at most this many rounds (None: all)

    @property
    def has_curl(self):
        return not self.variants

    @property
    def programs(self):
        names = ["skarnwell"] + (["curl"] if self.has_curl else list(self.variants))
        return names + ["Python peer"] if self.peer_args else names

    def env(self, program):
        """The environment the program gets on top of the stand-in's."""
        return self.variants.get(program, {})


PAGE_SIZE_1000 = "skarnwell, SKARNWELL_PAGE_SIZE=1000"


def workloads(scale):
    half = scale.halved()
    return [
        Workload("W1", f"definition of a site with {scale.vlans} VLANs", "full", ["-s", "1"],
                 ["definition", "1"]),
        Workload("W2", f"tenant listing: {scale.tenants} tenants, {scale.vlans} VLANs", "full",
                 ["-s", "1", "-T"], ["tenants", "1"]),
        Workload("W2/2", f"the same at half size: {half.tenants} tenants, {half.vlans} VLANs",
                 "half", ["-s", "1", "-T"]),
        Workload("W3", f"site listing of {scale.sites} sites", "full", [], ["sites"]),
        Workload("W4", "-v (start-up cost)", "full", ["-v"], fetches=False),
        Workload("W5", f"definition of a site with {scale.vlans} VLANs, NetBox's serving costs",
                 "costly", ["-s", "1"], ["definition", "1"],
                 variants={PAGE_SIZE_1000: {"SKARNWELL_PAGE_SIZE": "1000"}}, max_rounds=5),
    ]


def argv(program, workload, binary, curl_config):
    """The command line of one program for one workload."""
    if program == "skarnwell" or program in workload.variants:
        return [str(binary), *workload.tool_args]
    if program == "curl":
        return ["curl", "-K", str(curl_config)] if workload.fetches else ["curl", "--version"]
    return [PYTHON, str(PEER), *workload.peer_args]


def write_curl_config(path, urls):
    """One curl process that fetches the URLs in order over one kept-alive
    connection, with the headers skarnwell sends, every answer to /dev/null."""
    lines = ["silent", "show-error", "fail", "compressed",
             'header = "Accept: application/json"', f'header = "Authorization: Token {TOKEN}"']
    for url in urls:
        lines += [f'url = "{url}"', 'output = "/dev/null"']
    Path(path).write_text("\n".join(lines) + "\n")
