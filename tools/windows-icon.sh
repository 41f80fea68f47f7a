#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes app/resources/boxwright.ico, the icon of boxwright.exe, from the wizard's own SVG icon:
# PNG images of 16 to 256 pixels in one .ico, which Windows reads since Vista. Run it after a
# change of the SVG; the .ico is kept in the tree so that a build needs no SVG renderer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/deps.sh librsvg2-bin python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sizes=(16 24 32 48 64 256)
for size in "${sizes[@]}"; do
  rsvg-convert -w "$size" -h "$size" app/resources/boxwright.svg -o "$work/$size.png"
done
python3 - "$work" "app/resources/boxwright.ico" "${sizes[@]}" <<'PY'
import struct, sys
work, out, sizes = sys.argv[1], sys.argv[2], [int(s) for s in sys.argv[3:]]
images = [open(f"{work}/{s}.png", "rb").read() for s in sizes]
offset = 6 + 16 * len(images)
head = struct.pack("<HHH", 0, 1, len(images))
for size, data in zip(sizes, images):
    edge = 0 if size >= 256 else size  # 0 stands for 256
    head += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
    offset += len(data)
with open(out, "wb") as f:
    f.write(head + b"".join(images))
PY
echo "wrote app/resources/boxwright.ico"
