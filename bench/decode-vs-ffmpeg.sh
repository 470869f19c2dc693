#!/usr/bin/env bash
# The tool's decode against ffmpeg on the same work, and against a process that only
# writes as many bytes: ten minutes (NALO_BENCH_SECONDS) of synthesised stereo 44.1 kHz music, encoded by
# nalodec into 4-bit ADPCM and by ffmpeg into MS ADPCM WAV (the same class of codec),
# each decoded to WAV on tmpfs and on the project's disk, into a fresh and into an
# existing output. Then FLAC at each level against the flac tool and ffmpeg's encoder given
# the same PCM as WAV (wall, CPU and size, with the targets: CPU at most the flac tool's,
# size within 0.1% of it, level 0 at least 1.5x faster in wall than level 5, beside md5sum of
# the same PCM, whose one chain bounds either wall), and
# nalodec's peak memory for a short and a long stream.
# Commands of one comparison take turns, round after round; each figure is the median of
# the rounds' medians. Prints the figures and their ratios; checks nothing.
#   NALO_BENCH_DIR      where the build and the disk files go (default build/bench-decode;
#                       relative to the project, or absolute)
#   NALO_BENCH_ROUNDS   rounds per comparison (default 5, three runs each)
#   NALO_BENCH_SECONDS  the music's length (default 600: ten minutes)
#   NALO_BENCH_NATIVE   take nalodec from this native build instead of building a release one
#   NALO_JOBS           bounds the build's parallel jobs
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$(realpath -m "${NALO_BENCH_DIR:-build/bench-decode}")
rounds=${NALO_BENCH_ROUNDS:-5}
seconds=${NALO_BENCH_SECONDS:-600}
jobs=${NALO_JOBS:-$(nproc)}
build=${NALO_BENCH_NATIVE:-$dir/native}

step() { printf '\n=== %s\n' "$*"; }

step "installing what is missing"
bash scripts/install-deps.sh ffmpeg flac hyperfine time

if [ -z "${NALO_BENCH_NATIVE:-}" ]; then
  step "building nalodec (release, in $build)"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNALO_BENCH=OFF >/dev/null
fi
cmake --build "$build" -j "$jobs" --target nalodec nalosynth >/dev/null
build=$(realpath "$build")
nalodec=$build/tools/nalodec

disk=$dir/disk
tmp=/dev/shm/nalo-bench-decode-$$
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" != tmpfs ]; then
  echo "decode-vs-ffmpeg: /dev/shm is not tmpfs" >&2
  exit 1
fi
mkdir -p "$disk" "$tmp"
trap 'rm -rf "$tmp"' EXIT

step "making the inputs (in $tmp)"
"$build/tools/nalosynth" "$tmp/music.wav" "$seconds" 44100 >/dev/null
"$nalodec" encode "$tmp/music.wav" -o "$tmp/music.sew" --effort fast >/dev/null
ffmpeg -v error -y -i "$tmp/music.wav" -c:a adpcm_ms "$tmp/music-ms.wav"
# Our decoded PCM as plain WAV: what ffmpeg's FLAC encoder gets, so that sizes compare.
"$nalodec" decode "$tmp/music.sew" -o "$tmp/decoded.wav" >/dev/null
wav_bytes=$(stat -c %s "$tmp/decoded.wav")
ls -l "$tmp/music.sew" "$tmp/music-ms.wav" "$tmp/decoded.wav" | awk '{print $5, $NF}'

# compare NAME PREPARE COMMAND [PREPARE COMMAND ...]: sets median[NAME/i] (seconds) for the
# i-th command. Each round runs every command three times, in turn, after one warm-up run
# (which its PREPARE does not precede: every command gives -y, so that a fresh output's
# command also runs over the warm-up's file).
declare -A median
compare() {
  local name=$1; shift
  local -a prepares=() commands=()
  while [ $# -gt 0 ]; do prepares+=("$1"); commands+=("$2"); shift 2; done
  local n=${#commands[@]} round i csv=$tmp/round.csv
  local -a samples=()
  for ((round = 0; round < rounds; round++)); do
    local -a args=()
    for ((i = 0; i < n; i++)); do args+=(--prepare "${prepares[i]}"); done
    if ! hyperfine -N --style none --warmup 1 --runs 3 --export-csv "$csv" "${args[@]}" "${commands[@]}" \
      >"$tmp/hyperfine.log" 2>&1; then
      cat "$tmp/hyperfine.log" >&2
      exit 1
    fi
    for ((i = 0; i < n; i++)); do
      samples[i]+="$(awk -F, -v row=$((i + 2)) 'NR == row {print $4}' "$csv") "
    done
  done
  for ((i = 0; i < n; i++)); do
    median[$name/$i]=$(tr ' ' '\n' <<<"${samples[i]}" | grep . | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}')
  done
}
ms() { awk -v s="$1" 'BEGIN {printf "%.1f", 1000 * s}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }

step "decode to WAV: $seconds s of stereo 44.1 kHz ($wav_bytes bytes)"
printf '%-7s %13s %13s %13s %13s %11s | %12s %12s %14s %14s %13s\n' place "nalodec new" "nalodec over" "ffmpeg new" \
  "ffmpeg over" "write only" "ffmpeg/ours" "(over)" "ours/write" "(over)" "over/new"
for place in tmpfs disk; do
  where=$tmp
  [ "$place" = disk ] && where=$disk
  compare "$place" \
    "rm -f $where/n.wav" "$nalodec decode $tmp/music.sew -o $where/n.wav -y" \
    "true" "$nalodec decode $tmp/music.sew -o $where/n-over.wav -y" \
    "rm -f $where/f.wav" "ffmpeg -v error -y -i $tmp/music-ms.wav $where/f.wav" \
    "true" "ffmpeg -v error -y -i $tmp/music-ms.wav $where/f-over.wav" \
    "rm -f $where/d.wav" "dd if=/dev/zero of=$where/d.wav bs=4M count=$wav_bytes iflag=count_bytes status=none"
  ours=${median[$place/0]} over=${median[$place/1]} ff=${median[$place/2]} ffover=${median[$place/3]} floor=${median[$place/4]}
  printf '%-7s %10s ms %10s ms %10s ms %10s ms %8s ms | %11sx %11sx %13sx %13sx %12sx\n' "$place" "$(ms "$ours")" \
    "$(ms "$over")" "$(ms "$ff")" "$(ms "$ffover")" "$(ms "$floor")" "$(ratio "$ff" "$ours")" "$(ratio "$ffover" "$over")" \
    "$(ratio "$ours" "$floor")" "$(ratio "$over" "$floor")" "$(ratio "$over" "$ours")"
  rm -f "$where"/{n,n-over,f,f-over,d}.wav
done
# The disk's outputs are still being written back; that would slow down what follows.
sync

step "decode threads on tmpfs: -j 1 (one thread) against one file alone (up to 4 threads), fresh output"
printf '%-10s %12s %12s %12s | %11s\n' output "-j 1" default "to a pipe" "-j 1/default"
compare threads \
  "rm -f $tmp/n.wav" "$nalodec decode $tmp/music.sew -o $tmp/n.wav -y -j 1" \
  "rm -f $tmp/n.wav" "$nalodec decode $tmp/music.sew -o $tmp/n.wav -y" \
  "true" "sh -c '$nalodec decode $tmp/music.sew -o - >/dev/null'"
one=${median[threads/0]} four=${median[threads/1]} pipe=${median[threads/2]}
printf '%-10s %9s ms %9s ms %9s ms | %10sx\n' WAV "$(ms "$one")" "$(ms "$four")" "$(ms "$pipe")" "$(ratio "$one" "$four")"
rm -f "$tmp/n.wav"

step "decode to FLAC on tmpfs, each level against the flac tool and ffmpeg's encoder given the same PCM"
# Each round runs the three in turn, once each, under /usr/bin/time (wall and user + system
# seconds: the tool's whole CPU on all its threads); each figure is the median of the rounds.
flac_rounds=$((3 * rounds))
timed() { /usr/bin/time -f '%e %U %S' -o "$tmp/time.txt" "$@" >/dev/null 2>&1 && awk '{print $1, $2 + $3}' "$tmp/time.txt"; }
middle() { sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
printf '%-5s %9s %9s %9s %9s %9s %9s | %9s %9s %10s %9s
' level "ours wall" "ours cpu" "flac wall" "flac cpu" \
  "ffm wall" "ffm cpu" "cpu/flac" "(<=1.00)" "size/flac" "(<=1.001)"
# met or not met; a ratio over a time too short for /usr/bin/time (10 ms) is not judged.
verdict() {
  awk -v r="$1" -v t="$2" -v op="$3" 'BEGIN {
    if (r !~ /^[0-9.]+$/) print "too short to judge"; else print ((op == "<=" ? r <= t : r >= t) ? "met" : "not met")
  }'
}
declare -A flac_wall
worst_cpu=0 worst_level=0 too_short=0
for level in 0 1 2 3 4 5 6 7 8; do
  ours_w="" ours_c="" flac_w="" flac_c="" ff_w="" ff_c=""
  for ((round = 0; round < flac_rounds; round++)); do
    read -r w c < <(timed "$nalodec" decode "$tmp/music.sew" -o "$tmp/n.flac" -y --compression-level "$level")
    ours_w+="$w " ours_c+="$c "
    read -r w c < <(timed flac -f -s "-$level" "$tmp/decoded.wav" -o "$tmp/t.flac")
    flac_w+="$w " flac_c+="$c "
    read -r w c < <(timed ffmpeg -v error -y -i "$tmp/decoded.wav" -c:a flac -compression_level "$level" "$tmp/f.flac")
    ff_w+="$w " ff_c+="$c "
  done
  ow=$(tr ' ' '\n' <<<"$ours_w" | grep . | middle) oc=$(tr ' ' '\n' <<<"$ours_c" | grep . | middle)
  tw=$(tr ' ' '\n' <<<"$flac_w" | grep . | middle) tc=$(tr ' ' '\n' <<<"$flac_c" | grep . | middle)
  fw=$(tr ' ' '\n' <<<"$ff_w" | grep . | middle) fc=$(tr ' ' '\n' <<<"$ff_c" | grep . | middle)
  flac_wall[$level]=$ow
  # Under 10 ms the time says nothing; such a level leaves the CPU target unjudged.
  if awk -v a="$oc" -v b="$tc" 'BEGIN {exit !(a < 0.01 || b < 0.01)}'; then
    too_short=1
  elif awk -v a="$oc" -v b="$tc" -v w="$worst_cpu" 'BEGIN {exit !(a / b > w)}'; then
    worst_cpu=$(awk -v a="$oc" -v b="$tc" 'BEGIN {print a / b}') worst_level=$level
  fi
  our_bytes=$(stat -c %s "$tmp/n.flac") its_bytes=$(stat -c %s "$tmp/t.flac")
  size_ratio=$(awk -v a="$our_bytes" -v b="$its_bytes" 'BEGIN {printf "%.4f", a / b}')
  printf '%-5s %7s ms %6s ms %6s ms %6s ms %6s ms %6s ms | %8sx %9s %10s %9s\n' "$level" "$(ms "$ow")" "$(ms "$oc")" \
    "$(ms "$tw")" "$(ms "$tc")" "$(ms "$fw")" "$(ms "$fc")" "$(ratio "$oc" "$tc")" \
    "$(verdict "$(ratio "$oc" "$tc")" 1.00 "<=")" "$size_ratio" \
    "$(awk -v r="$size_ratio" 'BEGIN {print (r >= 0.999 && r <= 1.001 ? "met" : "not met")}')"
done
# The stream's MD5 is one chain through all of the PCM: its time alone bounds every level's wall.
md5_w=""
for ((round = 0; round < flac_rounds; round++)); do
  read -r w _ < <(timed md5sum "$tmp/decoded.wav")
  md5_w+="$w "
done
md5_wall=$(tr ' ' '\n' <<<"$md5_w" | grep . | middle)
worst=$(ratio "$worst_cpu" 1)
[ "$too_short" = 0 ] || worst="-" worst_level="-"
printf 'targets: CPU / flac tool, the highest over levels 0-8: %sx at level %s (target <= 1.00: %s)\n' \
  "$worst" "$worst_level" "$(verdict "$worst" 1.00 "<=")"
ratio50=$(ratio "${flac_wall[5]}" "${flac_wall[0]}")
printf '         level 5 wall / level 0 wall: %sx (target >= 1.50: %s)\n' "$ratio50" "$(verdict "$ratio50" 1.50 ">=")"
printf '         md5sum of the same PCM: %s ms wall; level 0 / it: %sx, level 5 / it: %sx\n' \
  "$(ms "$md5_wall")" "$(ratio "${flac_wall[0]}" "$md5_wall")" "$(ratio "${flac_wall[5]}" "$md5_wall")"
echo "         (the stream's MD5 is one chain through all of the PCM: no level's wall is below its time)"
rm -f "$tmp"/*.flac

step "peak memory of nalodec (max RSS), output on tmpfs"
printf '%-28s %10s %10s\n' stream WAV FLAC
for length in "10 s:--duration 10" "$seconds s, one pass:" "six passes:--loop-count 5"; do
  label=${length%%:*} options=${length#*:}
  row=()
  for ext in wav flac; do
    # shellcheck disable=SC2086 # the options are words
    kb=$(/usr/bin/time -f %M "$nalodec" decode "$tmp/music.sew" -o "$tmp/m.$ext" -y $options 2>&1 >/dev/null | tail -n 1)
    row+=("$(awk -v k="$kb" 'BEGIN {printf "%.1f MB", k / 1024}')")
    rm -f "$tmp/m.$ext"
  done
  printf '%-28s %10s %10s\n' "$label" "${row[0]}" "${row[1]}"
done

step "machine"
lscpu | grep -E '^(Model name|CPU\(s\)|Thread\(s\) per core|CPU max MHz|BogoMIPS):' || true
grep -m1 'cpu MHz' /proc/cpuinfo || true
