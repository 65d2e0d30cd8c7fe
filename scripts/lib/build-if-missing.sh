# Sourced by the measuring scripts, from the top of the checkout.
# build_if_missing FILE PRESET TARGET...: configures PRESET and builds the TARGETs
# unless FILE (a program or test binary of that build) is already there.
build_if_missing() {
  local file="$1" preset="$2"
  shift 2
  if [ ! -x "$file" ]; then
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "${JOBS:-4}" --target "$@"
  fi
}
