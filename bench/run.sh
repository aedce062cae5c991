#!/usr/bin/env bash
# The benchmark: qvz against ImageMagick, GraphicsMagick, the libvips command
# line tools and the JPEG decode floor, on photos from Debian's wallpaper
# packages. Prints the report and writes it to bench/results/latest.md.
#
#   bench/run.sh [--qvz BINARY | --ref REVISION] [--rounds N] [--work DIR]
#                [--report FILE] [--update-readme]
#
# Without --qvz it builds the program (scripts/build.sh) and measures
# build/bin/qvz; --ref builds that git revision apart, under
# build/bench-src/, and measures it. --update-readme also puts the summary
# into README.md.
# Installs the Debian packages it needs when they are missing (with sudo when
# not root). About 7 minutes on 8 quiet cores; longer on a busy machine.
# A benchmark, not a test: nothing in CI runs it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

qvz=""
ref=""
rounds=3
work="$root/build/bench"
report="$root/bench/results/latest.md"
readme=()
command="bench/run.sh $*"
while [ $# -gt 0 ]; do
  case "$1" in
    --qvz) qvz=$2; shift 2 ;;
    --ref) ref=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --report) report=$2; shift 2 ;;
    --update-readme) readme=(--readme "$root/README.md"); shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "unknown option: $1" >&2; exit 2 ;;
  esac
done

packages=(
  imagemagick graphicsmagick libvips-tools libjpeg-turbo-progs hyperfine   # the tools compared
  python3 python3-pil libjxl-devtools                                      # measuring and scoring
  lomiri-wallpapers-16.04 lomiri-wallpapers-20.04 plasma-workspace-wallpapers mate-backgrounds  # the photos
  g++ pkg-config libvips-dev                                               # bench/luma_ssim.cpp
  util-linux                                                               # taskset
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}" >&2
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi

if [ -n "$qvz" ]; then
  note="the binary given"
elif [ -n "$ref" ]; then
  sha=$(git -C "$root" rev-parse --short "$ref^{commit}")
  src="$root/build/bench-src/$sha"
  if [ ! -x "$src/build/bin/qvz" ]; then
    echo "building $ref ($sha) in $src" >&2
    rm -rf "$src"
    mkdir -p "$src"
    git -C "$root" archive "$sha" | tar -x -C "$src"
    bash "$src/scripts/build.sh"
  fi
  qvz="$src/build/bin/qvz"
  note="git $sha ($ref), built apart"
else
  echo "building the program" >&2
  bash "$root/scripts/build.sh"
  qvz="$root/build/bin/qvz"
  note="git $(git -C "$root" rev-parse --short HEAD)"
  [ -z "$(git -C "$root" status --porcelain -- framework core ui resources CMakeLists.txt)" ] ||
    note="$note with uncommitted changes"
fi
[ -x "$qvz" ] || { echo "no program at $qvz" >&2; exit 1; }

mkdir -p "$work"
helper="$work/luma_ssim"
if [ ! -x "$helper" ] || [ "$root/bench/luma_ssim.cpp" -nt "$helper" ]; then
  g++ -O2 -std=c++20 -o "$helper" "$root/bench/luma_ssim.cpp" $(pkg-config --cflags --libs vips-cpp)
fi

# Debian's Python: it has Pillow (a pyenv or venv python3 on PATH may not).
exec /usr/bin/python3 "$root/bench/bench.py" --qvz "$qvz" --work "$work" --report "$report" \
  --rounds "$rounds" --luma-ssim "$helper" --command "$command" \
  --program-note "$note" "${readme[@]}"
