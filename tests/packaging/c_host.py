"""A C payroll host (examples/run_one_loan.c) built on an installed tarvos,
as an integrator builds one: through pkg-config tarvos or through
find_package(tarvos CONFIG).  Used by the checks of the installed tree and
of the Debian packages."""
import os
import shlex
import subprocess


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs).stdout


def build_with_pkg_config(source, libdir, out):
    """Builds the host into OUT with the flags of LIBDIR/pkgconfig/tarvos.pc
    and returns the module's path that pkg-config names."""
    env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(libdir, "pkgconfig"))
    flags = shlex.split(run("pkg-config", "--cflags", "--libs", "tarvos", env=env))
    module = shlex.split(run("pkg-config", "--variable=module", "tarvos", env=env))[0]
    run("cc", "-std=c11", "-Wall", "-Wextra", "-Werror", "-o", out,
        os.path.join(source, "examples", "run_one_loan.c"), *flags, f"-Wl,-rpath,{libdir}")
    return module


def build_with_find_package(source, prefix, project):
    """Builds the host in the new folder PROJECT as a CMake project that
    finds tarvos under PREFIX; returns the host's path and the module's path
    that $<TARGET_FILE:tarvos::module> gives."""
    os.makedirs(project)
    with open(os.path.join(project, "CMakeLists.txt"), "w") as f:
        f.write(f"""cmake_minimum_required(VERSION 3.20)
project(consumer LANGUAGES C)
find_package(tarvos 1 CONFIG REQUIRED)
add_executable(host "{source}/examples/run_one_loan.c")
target_link_libraries(host PRIVATE tarvos::outside)
file(GENERATE OUTPUT module.txt CONTENT "$<TARGET_FILE:tarvos::module>")
""")
    build = os.path.join(project, "build")
    run("cmake", "-S", project, "-B", build, f"-DCMAKE_PREFIX_PATH={prefix}")
    run("cmake", "--build", build)
    with open(os.path.join(build, "module.txt")) as f:
        return os.path.join(build, "host"), f.read()
