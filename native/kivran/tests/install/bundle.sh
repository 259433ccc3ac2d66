# The installed bundle on its own: `cmake --install` into a prefix, the prefix moved elsewhere, and
# the program run from there with the checkout hidden (an empty file system mounted over it in a
# private mount namespace, where the machine allows one). It must render a still with the
# interface and the crossing with the song, write them under the current folder, and read its
# shaders, fonts and track from the bundle: a file broken or removed in the bundle is named in the
# error that ends the run, and so is a bundle that lost its whole resource folder or runs where
# /proc is not mounted.
# Arguments: the build folder, the program's source folder (native/kivran).
set -euo pipefail
build=$1
source=$2
checkout=$(cd "$source/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "FAIL: line $LINENO: $BASH_COMMAND" >&2' ERR

fail() {
  echo "FAIL: $*" >&2
  [ -s "$work/err" ] && tail -n 20 "$work/err" >&2
  exit 1
}

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir "$work/elsewhere"
mv "$work/prefix" "$work/elsewhere/kivran"
bundle="$work/elsewhere/kivran"
res="$bundle/Resources"
for f in bin/kivran lib/libwebgpu_wrapper.so Resources/shaders/background.wgsl Resources/fonts/Inter-Regular.ttf \
  Resources/fonts/Newsreader-Regular.ttf Resources/olvaten.png Resources/tracks/lumivasta.mp3; do
  [ -s "$bundle/$f" ] || fail "the install holds no $f"
done

# Runs a program with the checkout out of reach, and with the folders named in $covered (none
# unless set) covered by empty file systems too; sets $code, keeps stderr in $work/err.
if [ "$(id -u)" -eq 0 ]; then probe=(unshare -m); else probe=(unshare -rm); fi
cover='while [ "$1" != -- ]; do mount -t tmpfs none "$1" || exit 125; shift; done; shift; cd "$1" && shift && exec "$@"'
if "${probe[@]}" sh -c 'mount -t tmpfs none "$1" && [ ! -e "$1/CMakeLists.txt" ]' _ "$checkout" 2>/dev/null; then
  hide=("${probe[@]}" sh -c "$cover" _ "$checkout")
  "${probe[@]}" sh -c 'mount -t tmpfs none /proc && [ ! -e /proc/self ]' 2>/dev/null || no_cover_proc="/proc cannot be covered here"
else
  echo "install.bundle: no private mount namespace here; the checkout stays visible" >&2
  hide=(sh -c "$cover" _)
  no_cover_proc="no private mount namespace here"
fi
covered=""
run_program() {
  rm -rf "$work/run"
  mkdir "$work/run"
  code=0
  # shellcheck disable=SC2086  # $covered is a list of folders without spaces
  "${hide[@]}" $covered -- "$work/run" "$@" >"$work/out" 2>"$work/err" || code=$?
}
run() { run_program "$bundle/bin/kivran" "$@"; }
# The error text must name the bundle's own file (the path may keep the "bin/.." it was found by);
# the bundle is $bundle unless a second argument names another.
names_bundle_file() {
  grep -Eq "'${2:-$bundle}/(bin/\.\./)?Resources/$1'" "$work/err"
}
png_size() {
  od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}

# A still with the interface: shaders, both fonts and the logo from the bundle.
run render stills --at 0.05 --width 32 --height 18 --preroll 0 --interface
[ "$code" = 0 ] || fail "render stills ended with code $code"
still="$work/run/out/capture/stills/at-0.0500.png"
[ -s "$still" ] || fail "no still under the current folder's out/capture/stills"
[ "$(png_size "$still")" = "32 18" ] || fail "the still measures $(png_size "$still"), not 32 18"

# The crossing with the song: one second of 48 kHz 16-bit stereo after the 44-byte header.
run render crossing --song --seconds 1
[ "$code" = 0 ] || fail "render crossing --song ended with code $code"
wav="$work/run/out/capture/crossing.wav"
[ -f "$wav" ] || fail "no crossing.wav under the current folder's out/capture"
[ "$(stat -c %s "$wav")" = 192044 ] || fail "crossing.wav holds $(stat -c %s "$wav") bytes, not 192044"

# What the bundle holds is what runs: each broken file is named in the run's end.
cp "$res/shaders/post/final.wgsl" "$work/final.wgsl"
printf '\xff\xfe not a shader\n' >>"$res/shaders/post/final.wgsl"
run render stills --at 0.05 --width 32 --height 18 --preroll 0
[ "$code" = 1 ] || fail "a broken shader in the bundle ended with code $code, not 1"
names_bundle_file shaders/post/final.wgsl || fail "the shader error does not name the bundle's final.wgsl"
cp "$work/final.wgsl" "$res/shaders/post/final.wgsl"

mv "$res/fonts/Newsreader-Regular.ttf" "$work/"
run render stills --at 0.05 --width 32 --height 18 --preroll 0 --interface
[ "$code" = 1 ] || fail "a bundle without its poem font ended with code $code, not 1"
names_bundle_file fonts/Newsreader-Regular.ttf || fail "the font error does not name the bundle's Newsreader"
grep -q "fetch-fonts" "$work/err" && fail "the font error names a script the bundle does not hold"
mv "$work/Newsreader-Regular.ttf" "$res/fonts/"

mv "$res/tracks/lumivasta.mp3" "$work/"
run render crossing --song --seconds 1
[ "$code" = 1 ] || fail "a bundle without its track ended crossing --song with code $code, not 1"
names_bundle_file tracks/lumivasta.mp3 || fail "the track error does not name the bundle's lumivasta.mp3"
mv "$work/lumivasta.mp3" "$res/tracks/"

# The file that once marked the bundle: without it the run still reads the bundle alone.
mv "$res/shaders/background.wgsl" "$work/"
run render stills --at 0.05 --width 32 --height 18 --preroll 0
[ "$code" = 1 ] || fail "a bundle without its background shader ended with code $code, not 1"
names_bundle_file shaders/background.wgsl || fail "the shader error does not name the bundle's background.wgsl"
[ -z "$(ls -A "$work/run")" ] || fail "a refused run wrote under the current folder"
mv "$work/background.wgsl" "$res/shaders/"

# A bundle stays a bundle however its resources are lost, and wherever /proc is not mounted: it
# never passes for the build, so it names its own missing track and writes nothing (the crossing
# with the song reads the track first, and no GPU is started for it).
# Each case makes a bundle at $1 that lacks its track.
break_bundle() {
  case "$2" in
    "Resources missing") cp -a "$bundle" "$1" && rm -r "$1/Resources" ;;
    "Resources a file") cp -a "$bundle" "$1" && rm -r "$1/Resources" && echo x >"$1/Resources" ;;
    "Resources a dangling link") cp -a "$bundle" "$1" && rm -r "$1/Resources" && ln -s "$1/gone" "$1/Resources" ;;
    "bin and lib copied without Resources") mkdir "$1" && cp -a "$bundle/bin" "$bundle/lib" "$1" ;;
    "/proc not mounted") cp -a "$bundle" "$1" && rm "$1/Resources/tracks/lumivasta.mp3" ;;
  esac
}
skipped=0
for name in "Resources missing" "Resources a file" "Resources a dangling link" "bin and lib copied without Resources" \
  "/proc not mounted"; do
  covered=""
  loader=()
  if [ "$name" = "/proc not mounted" ]; then
    # The loader finds lib/ through $ORIGIN, which needs /proc too: here the library path names it.
    loader=(env LD_LIBRARY_PATH="$work/case/lib")
    if [ -n "${no_cover_proc:-}" ]; then
      echo "install.bundle: skipped \"$name\": $no_cover_proc" >&2
      skipped=$((skipped + 1))
      continue
    fi
    covered=/proc
  fi
  rm -rf "$work/case"
  break_bundle "$work/case" "$name" || fail "$name: could not set the case up"
  run_program "${loader[@]}" "$work/case/bin/kivran" render crossing --song --seconds 0.01
  [ "$code" = 1 ] || fail "$name: the run ended with code $code, not 1"
  names_bundle_file tracks/lumivasta.mp3 "$work/case" || fail "$name: the error does not name the bundle's own track"
  [ -z "$(ls -A "$work/run")" ] || fail "$name: a refused run wrote under the current folder"
done
covered=""
rm -rf "$work/case"

# A Vulkan loader in the bundle's lib/ sits beside the GPU interface's library, where the
# interface looks for it first, so the program must find it there too and make the standard
# adapter request. The stand-in loader only notes that it was opened (it offers no Vulkan, so
# the run goes on to the fallback and still renders).
cat >"$work/vulkan.c" <<'EOF'
#include <stdio.h>
__attribute__((constructor)) static void opened(void) {
  FILE* f = fopen(MARK, "w");
  if (f) fclose(f);
}
void* vkGetInstanceProcAddr(void* instance, const char* name) { return NULL; }
EOF
cc -shared -fPIC -DMARK="\"$work/vulkan-opened\"" -o "$bundle/lib/libvulkan.so.1" "$work/vulkan.c" ||
  fail "could not build the stand-in Vulkan loader"
run render stills --at 0.05 --width 32 --height 18 --preroll 0
rm "$bundle/lib/libvulkan.so.1"
[ "$code" = 0 ] || fail "a bundle with a Vulkan loader in lib/ ended with code $code"
[ -e "$work/vulkan-opened" ] || fail "the Vulkan loader in the bundle's lib/ was never opened"

echo "install.bundle: $((12 - skipped)) passed, 0 failed, $skipped skipped"
