"""Site boxes for the Ansible tests: a network namespace running Debian's
OpenSSH server, which logs root in with a key the test makes, on a root
file system of its own.

A box's root is this machine's, seen through an overlay whose changes live
in a tmpfs of the box's mount namespace: what the box installs (a Debian
package, a program in /usr/local/bin) and Ansible's files stay in the box
and are gone with it. The test's folder is mounted into the box at the same
path, so that its sshd finds its keys there.
"""

import subprocess
from pathlib import Path

import lab

SSHD = "/usr/sbin/sshd"

# Run in the box's network namespace, in a mount namespace of its own:
# the overlay root, the kernel's file systems in it, and sshd in the
# foreground, chrooted there. $1: the folder of the box's overlay, $2: the
# test's folder, $3: sshd's configuration.
START = r"""
set -e
mount -t tmpfs -o mode=0755 box "$1"
mkdir "$1/upper" "$1/work" "$1/root"
mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/work" "$1/root"
mount --rbind /dev "$1/root/dev"
mount -t proc proc "$1/root/proc"
mount --rbind /sys "$1/root/sys"
mount -t tmpfs -o mode=0755 run "$1/root/run"
mkdir -m 0755 "$1/root/run/sshd"
mount -t tmpfs -o mode=1777 tmp "$1/root/tmp"
mkdir -p "$1/root$2"
mount --bind "$2" "$1/root$2"
exec chroot "$1/root" %s -D -e -f "$3"
""" % SSHD


def make_key(path, kind="ed25519"):
    """A key pair without a passphrase; returns the public key's line."""
    subprocess.run(["ssh-keygen", "-q", "-t", kind, "-N", "", "-C", path.name, "-f", str(path)], check=True)
    return Path(str(path) + ".pub").read_text().strip()


class SshBox:
    """sshd on `address` (port 22) in namespace `ns`, letting in root with
    the public key `client_key`; its host key is in `known_host`."""

    def __init__(self, net, ns, workdir, address, client_key):
        self.ns, self.address = ns, address
        self.dir = Path(workdir) / f"box-{ns.name}"
        self.dir.mkdir()
        host_key = make_key(self.dir / "ssh_host_ed25519_key")
        self.known_host = f"{address} {' '.join(host_key.split()[:2])}"
        (self.dir / "authorized_keys").write_text(client_key + "\n")
        config = self.dir / "sshd_config"
        config.write_text("\n".join([
            f"ListenAddress {address}:22",
            f"HostKey {self.dir / 'ssh_host_ed25519_key'}",
            f"AuthorizedKeysFile {self.dir / 'authorized_keys'}",
            f"PidFile {self.dir / 'sshd.pid'}",
            "PermitRootLogin prohibit-password",
            "PasswordAuthentication no",
            "KbdInteractiveAuthentication no",
            "UsePAM no",
            # The test's folder is not root's alone.
            "StrictModes no",
            "Subsystem sftp internal-sftp",
            "LogLevel ERROR",
        ]) + "\n")
        overlay = self.dir / "overlay"
        overlay.mkdir()
        self.process = net.track(ns.popen("unshare", "--mount", "--propagation", "private", "--", "sh", "-c", START,
                                          "sh", overlay, Path(workdir).resolve(), config,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        lab.wait_for(self._listening, 10, f"sshd on {address}")

    def _listening(self):
        if self.process.poll() is not None:
            raise RuntimeError("sshd ended: " + self.process.stderr.read())
        listening = self.ns.run("ss", "-Htln", f"src {self.address}:22", check=False).stdout
        return bool(listening.strip())

    def host_state(self):
        """The namespace's IPv4 addresses and routes (sondar-cli borrows only
        those; an IPv6 link-local address may still be tentative at first),
        and its fixed neighbour entries."""
        return [self.ns.run(*command).stdout for command in
                (("ip", "-4", "-o", "addr"), ("ip", "-4", "route", "show", "table", "all"),
                 ("ip", "neigh", "show", "nud", "permanent"))]
