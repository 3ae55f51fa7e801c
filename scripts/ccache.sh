# Sourced by the build scripts: every compiler call through ccache, its cache kept outside
# the clone beside Qt's, so that a second run (or a fresh clone) compiles only what changed.
# Paths are made relative to the clone, so that another clone's folder hits the same entries.
# Expects $cache (the cache folder). ZELNO_CCACHE=0 leaves it out.
if [ "${ZELNO_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null 2>&1; then
  export CCACHE_DIR="${CCACHE_DIR:-$cache/ccache}"
  export CCACHE_BASEDIR="$PWD"
  export CCACHE_NOHASHDIR=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-6G}"
  export CMAKE_C_COMPILER_LAUNCHER=ccache
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi
