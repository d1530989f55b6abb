#!/usr/bin/env bash
# Backup and restore of a folder of 10,000 cards with 10,000 photos of about 200 KB, against
# tar on the same folder and the same disk:
#   backup  = cartuvia-cli backup --out FILE   (the tool syncs its file itself)
#   against   tar -cf FILE -C FOLDER . && sync
#   restore = cartuvia-cli --folder NEW restore FILE   (it syncs what it wrote)
#   against   tar -xf FILE -C NEW && sync
# Runs are paired and repeated, tar first in odd runs and the tool first in even ones; before
# each timed job the previous outputs are removed and the script waits until the disk has
# finished writing (nothing in flight, no sector written for a second), so that no job pays
# for the write-back of the one before. The table gives the medians and the median of the
# per-pair ratios. Prints a Markdown section for bench/RESULTS.md.
#   bench/backup.sh [BUILD_DIR] [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
runs=${2:-3}
cli=$build/cartuvia-cli
data=$root/bench/data/backup
folder=$data/cartella
out=$data/out
cards=10000

if [ ! -f "$folder/Bollette.pro" ] || [ ! -f "$folder/$cards.jpg" ]; then
  rm -rf "$folder"
  mkdir -p "$folder/Documenti_Allegati"
  "$build/bench/cartuvia-genarchive" $cards "$folder" >/dev/null
  # Photos as incompressible as JPEG files, 150-250 KB.
  python3 - "$folder" $cards <<'PY'
import os, random, sys
folder, n = sys.argv[1], int(sys.argv[2])
rng = random.Random(7)
for i in range(1, n + 1):
    with open(os.path.join(folder, '%d.jpg' % i), 'wb') as f:
        f.write(os.urandom(rng.randint(150_000, 250_000)))
for i in range(1, 201):
    with open(os.path.join(folder, 'Documenti_Allegati', 'fattura-%d.pdf' % i), 'wb') as f:
        f.write(os.urandom(rng.randint(20_000, 80_000)))
PY
  printf '[Accesso]\r\nValore=00\r\n' > "$folder/unins000.dll"
  sync
fi
size_mb=$(du -sm "$folder" | cut -f1)

ms() { # runs "$@" and prints its wall time in milliseconds
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000000 ))
}
# The block device under the data, for its counters in /sys/class/block/DEV/stat.
device=$(basename "$(df --output=source "$root/bench" | tail -1)")
stat_file=/sys/class/block/$device/stat
[ -r "$stat_file" ] || stat_file=
idle() { # syncs, then waits (at most a minute) until the disk is quiet
  sync
  [ -n "$stat_file" ] || { sleep 3; return; }
  local before now quiet=0 i
  before=$(awk '{print $7, $9}' "$stat_file")
  for ((i = 0; i < 120 && quiet < 2; i++)); do
    sleep 0.5
    now=$(awk '{print $7, $9}' "$stat_file")
    if [ "$now" = "$before" ] && [ "${now#* }" = 0 ]; then quiet=$((quiet + 1)); else quiet=0; fi
    before=$now
  done
}
median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

rm -rf "$out"; mkdir -p "$out"
# Warm the page cache with one read of the folder.
tar -cf - -C "$folder" . | cat >/dev/null

tar_c=(); ours_c=(); ratios_c=(); tar_x=(); ours_x=(); ratios_x=()
tar_backup() { rm -f "$out/copia.tar"; idle; ms bash -c "tar -cf '$out/copia.tar' -C '$folder' --exclude=./Backup . && sync"; }
our_backup() { rm -f "$out/copia.zip"; idle; ms "$cli" --folder "$folder" backup --out "$out/copia.zip"; }
tar_restore() { rm -rf "$out/tar-x"; mkdir -p "$out/tar-x"; idle; ms bash -c "tar -xf '$out/copia.tar' -C '$out/tar-x' && sync"; }
our_restore() { rm -rf "$out/zip-x"; idle; ms "$cli" --folder "$out/zip-x" restore "$out/copia.zip"; }
for ((r = 1; r <= runs; r++)); do
  if ((r % 2)); then t=$(tar_backup); o=$(our_backup); else o=$(our_backup); t=$(tar_backup); fi
  tar_c+=("$t"); ours_c+=("$o"); ratios_c+=("$(ratio "$o" "$t")")
  if ((r % 2)); then t=$(tar_restore); o=$(our_restore); else o=$(our_restore); t=$(tar_restore); fi
  tar_x+=("$t"); ours_x+=("$o"); ratios_x+=("$(ratio "$o" "$t")")
done
# The restored folder is the original, file for file (beside the folder lock the restore took).
diff -r -q --exclude=Backup --exclude=.Cartuvia.lock "$folder" "$out/zip-x" >/dev/null || { echo "restored folder differs" >&2; exit 1; }

zip_mb=$(( $(stat -c %s "$out/copia.zip") / 1048576 ))
load=$(cut -d' ' -f1-3 /proc/loadavg)
cat <<MD
## Backups: $cards cards, $cards photos of 150-250 KB, 200 documents ($size_mb MB)

Written by \`bench/backup.sh\` on $(date -u '+%Y-%m-%d %H:%M') UTC; \`nproc\` $(nproc), load average at the end $load;
build folder $(basename "$build") ($(grep -m1 "^CMAKE_BUILD_TYPE:STRING=." "$build/CMakeCache.txt" | cut -d= -f2 || echo RelWithDebInfo)); page cache warm; $runs paired runs (order alternating, the disk idle before each job), medians.
The ZIP is $zip_mb MB; the restored folder is compared with the original (\`diff -r\`).

| job | median ms | baseline | baseline median ms | × baseline (median of pairs) |
|---|---:|---|---:|---:|
| \`cartuvia-cli backup --out FILE\` | $(printf '%s\n' "${ours_c[@]}" | median) | \`tar -cf\` + \`sync\` | $(printf '%s\n' "${tar_c[@]}" | median) | $(printf '%s\n' "${ratios_c[@]}" | median) |
| \`cartuvia-cli restore FILE\` (new folder) | $(printf '%s\n' "${ours_x[@]}" | median) | \`tar -xf\` + \`sync\` | $(printf '%s\n' "${tar_x[@]}" | median) | $(printf '%s\n' "${ratios_x[@]}" | median) |

Each run: backup $(printf '%s ' "${ours_c[@]}")ms against tar $(printf '%s ' "${tar_c[@]}")ms; restore $(printf '%s ' "${ours_x[@]}")ms against tar $(printf '%s ' "${tar_x[@]}")ms.

Where the time goes: both tools read every file and write the same 2 GB. \`tar\` does no work
on the bytes and writes through the page cache, which \`sync\` then empties. \`cartuvia-cli\`
computes every member's SHA-256 (on a thread of its own) and lets libzip compute its CRC-32,
and writes past the page cache (O_DIRECT) on writer threads; the restore also reads the ZIP
that way, a window ahead, checks every card and syncs the restored files once before they
take their names. The ZIP of the backup is therefore not in the page cache when the restore
reads it, while tar's file is.
MD
