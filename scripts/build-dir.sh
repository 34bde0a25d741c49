# Sourced by the scripts: the build directory that BUILD_DIR names (default: build), as an absolute
# path. A relative BUILD_DIR is taken from the top of the checkout, as build.sh takes it.
sfp_build_dir() {
  local top=$1
  local dir=${BUILD_DIR:-build}
  case "$dir" in
    /*) echo "$dir" ;;
    *) echo "$top/$dir" ;;
  esac
}
