#!/usr/bin/env bash
# The main job: generates a resource tree and a test frame, loads the effect's bundle in the
# headless host by its bundle path, renders several looks into images, lays them out on a
# contact sheet and exports one look as a 33-point .cube LUT.
#   scripts/render-demo.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1; out=$2
mkdir -p "$out"

"$build/tools/resgen/brellix-resgen" "$out/resources" > "$out/resgen.log"
echo "resource tree: $(find "$out/resources" -type f | wc -l) files under $out/resources/Sebrant"
export ProgramData="$out/resources"
export LOCALAPPDATA="$out/state"
export POCL_CACHE_DIR="${POCL_CACHE_DIR:-$build/pocl-cache}"

"$build/tools/framegen/brellix-framegen" "$out/frame.exr" 1280 720
# The same chart as footage of the log camera profile (S-Log3, S-Gamut3.Cine: camera 2 of the
# generated tree), for the log-camera look: that profile expects its camera's encoding.
"$build/tools/framegen/brellix-framegen" "$out/frame-slog3.exr" 1280 720 --camera 2

bundle="$build/PalvoroBrellix.ofx.bundle"
[ -d "$bundle" ] || { echo "the effect's bundle was not built: $bundle" >&2; exit 1; }
host="$build/tools/ofxhost/brellix-ofxhost"
echo "plug-in: $bundle"
"$host" --bundle "$bundle" --list-params > "$out/params.txt"

# name|label|parameters (separated by ';')|input frame (default frame.exr)
looks=(
  "default|Default look (KD 5207 Vis3)|"
  "stock-fj8543|Film stock FJ 8543 VD|Film Stock=FJ 8543 VD"
  "stock-kd5213|Film stock KD 5213 Vis3|Film Stock=KD 5213 Vis3"
  "grain-strong|Grain strong|Grain Strength=200;Grain Size=40"
  "halation-strong|Halation strong|hal_enable=true;hal_blend_amount=100;hal_exposure=80;hal_radius=40"
  "log-camera|Log camera (Sony FX6 S-Log3)|Make=Sony|frame-slog3.exr"
)

seconds_since() { awk -v start="$1" -v now="$EPOCHREALTIME" 'BEGIN { printf "%.2f", now - start }'; }

render_look() {  # name frame params... ; prints the seconds the host took (loading the bundle included)
  local name=$1 frame=$2; shift 2
  local args=()
  for p in "$@"; do args+=(--param "$p"); done
  local start=$EPOCHREALTIME
  "$host" --bundle "$bundle" --in "$out/$frame" --out "$out/$name.png" "${args[@]}" >> "$out/host.log"
  seconds_since "$start"
}

echo "renders (seconds per host run, loading the bundle included):"
sheet=()
for look in "${looks[@]}"; do
  IFS='|' read -r name label params frame <<< "$look"
  IFS=';' read -r -a list <<< "$params"
  seconds=$(render_look "$name" "${frame:-frame.exr}" "${list[@]}")
  printf '  %-16s %6s s  %s\n' "$name" "$seconds" "$out/$name.png"
  sheet+=("$out/$name.png=$label")
done
# The same default look through cl_mem buffers on the host's OpenCL queue.
start=$EPOCHREALTIME
"$host" --bundle "$bundle" --in "$out/frame.exr" --out "$out/default-opencl.png" --opencl >> "$out/host.log"
printf '  %-16s %6s s  %s\n' "default-opencl" "$(seconds_since "$start")" "$out/default-opencl.png"

"$build/tools/contactsheet/brellix-contactsheet" "$out/contact-sheet.png" 3 "${sheet[@]}" > /dev/null
echo "contact sheet: $out/contact-sheet.png"

# The on-screen controls' three tabs, drawn by the effect's overlay over the rendered default look.
"$build/tools/offscreen_gl/brellix-overlay-shots" --bundle "$bundle" --frame "$out/default.png" \
  --out-dir "$out/overlay" >> "$out/host.log"
echo "on-screen controls: $out/overlay/overlay-grain.png, overlay-curves.png, overlay-wheels.png"

# The LUT export answers its save dialog from the environment; the size is chosen last, after the look.
rm -f "$out/look-fj8543.cube"
BRELLIX_LUT_SAVE_PATH="$out/look-fj8543.cube" "$host" --bundle "$bundle" --in "$out/frame.exr" \
  --out "$out/lut-look.png" --param "Film Stock=FJ 8543 VD" --param "3D LUT Size=33 cubed" >> "$out/host.log"
[ -s "$out/look-fj8543.cube" ] || { echo "the LUT export wrote no file" >&2; exit 1; }
echo "3D LUT (33 cubed, film stock FJ 8543 VD): $out/look-fj8543.cube"
echo "host and effect log: $out/host.log; effect log files: $out/state/Sebrant/Logs"
