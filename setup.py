"""Builds the compiled core btm._btm with CMake, for pip (see pyproject.toml).

The module is the project's CMake target _btm, configured without the
tools, benchmarks and tests, for the interpreter that runs the build.
Environment:
  BTM_BUILD_DIR   the CMake build folder (default: one in setuptools' own
                  build folder); an existing one is reused
  BTM_CMAKE_ARGS  more configure arguments, e.g. "-DBTM_WERROR=ON"
  CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: the CPUs, at most 8)
"""
import os
import pathlib
import re
import shlex
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent
# The version's one home: CMakeLists.txt's project().
VERSION = re.search(r"project\(btm VERSION ([0-9.]+)", (ROOT / "CMakeLists.txt").read_text()).group(1)


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build_dir = pathlib.Path(os.environ.get("BTM_BUILD_DIR") or pathlib.Path(self.build_temp) / "cmake")
        build_dir = build_dir.resolve()
        build_dir.mkdir(parents=True, exist_ok=True)
        args = ["-DBTM_BUILD_TOOLS=OFF", "-DBTM_BUILD_BENCH=OFF", "-DBTM_BUILD_TESTS=OFF",
                "-DCMAKE_BUILD_TYPE=Release", "-DPython_EXECUTABLE=" + sys.executable]
        args += shlex.split(os.environ.get("BTM_CMAKE_ARGS", ""))
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build_dir)] + args, check=True)
        env = dict(os.environ)
        env.setdefault("CMAKE_BUILD_PARALLEL_LEVEL", str(min(8, os.cpu_count() or 1)))
        subprocess.run(["cmake", "--build", str(build_dir), "--target", "_btm"], check=True, env=env)
        built = sorted((build_dir / "python" / "btm").glob("_btm*.so"))
        if not built:
            raise RuntimeError("CMake built no _btm module in %s (are python3-dev and pybind11-dev "
                               "installed? see scripts/install-deps.sh)" % build_dir)
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built[-1], target)


# setuptools' own files beside CMake's build folders, not in the sources.
(ROOT / "build-wheel").mkdir(exist_ok=True)
setup(
    version=VERSION,
    ext_modules=[Extension("btm._btm", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": str(ROOT / "build-wheel")},
             "egg_info": {"egg_base": str(ROOT / "build-wheel")}},
)
