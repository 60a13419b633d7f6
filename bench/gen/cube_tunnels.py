#!/usr/bin/env python3
"""Writes a K x K x K box of full cubes with T straight tunnels: cube_tunnels.py K [T].

Tunnel t (t = 0, 1, ...) runs through the whole box along the axis t mod 3 (x, y, z in turn)
and has the cross-section of one cube: its cubes are those whose other two coordinates both
equal p = 2t + 1. Two tunnels are thus at least one cube apart, and every tunnel is at least one
cube from the sides it runs along, so no two tunnels meet and each makes one independent hole:
b0 = 1, b1 = T, b2 = b3 = 0. That needs p <= K - 2, so at most (K - 1) // 2 tunnels fit
(K >= 3); T defaults to the smaller of 3 and that number.
"""

import sys


def main(argv):
    ok = 2 <= len(argv) <= 3 and all(a.isdigit() for a in argv[1:]) and int(argv[1]) >= 3
    if ok:
        k = int(argv[1])
        most = (k - 1) // 2
        t = int(argv[2]) if len(argv) == 3 else min(3, most)
        ok = t <= most
    if not ok:
        sys.stderr.write("usage: cube_tunnels.py K [T]   (K >= 3, T <= (K - 1) // 2, "
                         "default min(3, (K - 1) // 2))\n")
        return 2
    # (axis, p) for each tunnel; a cube lies in it when its two coordinates off the axis are p.
    tunnels = {(n % 3, 2 * n + 1) for n in range(t)}

    def bored(x, y, z):
        c = (x, y, z)
        for axis in range(3):
            a, b = (c[i] for i in range(3) if i != axis)
            if a == b and (axis, a) in tunnels:
                return True
        return False

    cubes = ["(%d,%d,%d)\n" % (x, y, z)
             for x in range(k) for y in range(k) for z in range(k) if not bored(x, y, z)]
    out = ["; %d x %d x %d box of full cubes with %d straight tunnel%s, b1 = %d: %d cubes "
           "(cube_tunnels.py %d %d).\n" % (k, k, k, t, "" if t == 1 else "s", t, len(cubes), k, t)]
    sys.stdout.write("".join(out + cubes))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
