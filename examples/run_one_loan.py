#!/usr/bin/env python3
"""A payroll host in Python, on the C interface of <tarvos/tarvos.h> through
ctypes (the standard library only): runs one loan through the deduction
module as examples/run_one_loan.c does, and reads and prints the same lines.

    run_one_loan.py MODULE < LOAN

The outside library is loaded by its SONAME, libtarvos_outside.so.1, or from
the path TARVOS_OUTSIDE_LIBRARY names.  tarvos_module_open checks the module
file and hands back its TARVOS@F: no dlopen or dlvsym of the host's own.

LOAN holds one line per value, its parts separated by TABs:

    text|real|int|date  FIELD  VALUE           a field of MSP, CMP, CPR or TNM
    setting  CONCEPT  NAME  VALUE
    switch   NAME  VALUE
    balance  CONCEPT  LOAN  AMOUNT
    ledger   EMPLEADO  N_PRESTAMO  FECHA  VALOR  VLR_DESC  REF
    no-ledger                                  the payroll has no ledger table

It prints one line per result, TAB-separated: "row CONCEPT AMOUNT" for every
deduction row, "trace LINE", "message TEXT" for every message the module
showed (every one goes on), "clipboard TEXT", and the loan fields the run
filled: "msp F_Ult_Dscto DATE", "msp F_Ult_Int DATE", "msp Per_I N".  Exit
status 1 when anything failed, with the interface's message.
"""
import ctypes
import os
import sys

OK = 0
PROCEDURE = ctypes.CFUNCTYPE(None)
LINE_SINK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.POINTER(ctypes.c_char), ctypes.c_size_t)
ROW_SINK = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_double, ctypes.c_int64)
MESSAGE_BOX = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_char_p)
CLIPBOARD = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p)


class Failed(Exception):
    pass


def interface():
    """The outside library with the argument and result types of the
    functions this host calls."""
    lib = ctypes.CDLL(os.environ.get("TARVOS_OUTSIDE_LIBRARY") or "libtarvos_outside.so.1")
    text, real, world = ctypes.c_char_p, ctypes.c_double, ctypes.c_void_p
    signatures = {
        "tarvos_last_error": [],
        "tarvos_module_open": [text, ctypes.POINTER(PROCEDURE)],
        "tarvos_records_clear": [],
        "tarvos_set_text": [text, text],
        "tarvos_set_real": [text, real],
        "tarvos_set_int": [text, ctypes.c_int32],
        "tarvos_set_date": [text, text],
        "tarvos_get_int": [text, ctypes.POINTER(ctypes.c_int32)],
        "tarvos_get_date": [text, ctypes.c_char_p, ctypes.c_size_t],
        "tarvos_world_new": [ctypes.c_int, ctypes.POINTER(world)],
        "tarvos_world_add_setting": [world, text, text, text],
        "tarvos_world_add_switch": [world, text, text],
        "tarvos_world_add_balance": [world, text, text, real],
        "tarvos_world_add_ledger_row": [world, text, text, text, real, real, text],
        "tarvos_bind_world": [world],
        "tarvos_trace_open": [],
        "tarvos_trace_drain": [LINE_SINK, ctypes.c_void_p],
        "tarvos_set_user_interface": [MESSAGE_BOX, CLIPBOARD, ctypes.c_void_p],
        "tarvos_call": [PROCEDURE],
        "tarvos_queue_drain": [ROW_SINK, ctypes.c_void_p],
    }
    for name, arguments in signatures.items():
        function = getattr(lib, name)
        function.argtypes = arguments
        function.restype = ctypes.c_char_p if name == "tarvos_last_error" else ctypes.c_int
    lib.tarvos_world_free.argtypes = [world]
    lib.tarvos_world_free.restype = None
    return lib


def checked(lib, what, status):
    if status != OK:
        raise Failed(f"{what}: {lib.tarvos_last_error().decode(errors='replace')}")


def store(lib, world, parts):
    """Puts one line of the loan into the records or the world."""
    b = [p.encode() for p in parts]
    kind, count = parts[0], len(parts)
    setters = {
        ("text", 3): lambda: lib.tarvos_set_text(b[1], b[2]),
        ("real", 3): lambda: lib.tarvos_set_real(b[1], float(parts[2])),
        ("int", 3): lambda: lib.tarvos_set_int(b[1], int(parts[2])),
        ("date", 3): lambda: lib.tarvos_set_date(b[1], b[2]),
        ("setting", 4): lambda: lib.tarvos_world_add_setting(world, b[1], b[2], b[3]),
        ("switch", 3): lambda: lib.tarvos_world_add_switch(world, b[1], b[2]),
        ("balance", 4): lambda: lib.tarvos_world_add_balance(world, b[1], b[2], float(parts[3])),
        ("ledger", 7): lambda: lib.tarvos_world_add_ledger_row(world, b[1], b[2], b[3], float(parts[4]),
                                                               float(parts[5]), b[6]),
        ("no-ledger", 1): lambda: OK,
    }
    if (kind, count) not in setters:
        raise Failed(f'cannot read the line starting "{kind}"')
    checked(lib, parts[1] if count > 1 else kind, setters[kind, count]())


def run(lib, procedure, lines, out):
    world = ctypes.c_void_p()
    checked(lib, "the world", lib.tarvos_world_new(0 if ["no-ledger"] in lines else 1, ctypes.byref(world)))

    # The callbacks stay referenced here for as long as the library may call them.
    def go_on(_context, text):
        out.append(f"message\t{text.decode(errors='replace')}")
        return 1

    def clipboard(_context, text):
        out.append(f"clipboard\t{text.decode(errors='replace')}")

    def row(_context, concept, amount, _tag):
        out.append(f"row\t{concept.decode(errors='replace')}\t{amount:.17g}")

    def trace(_context, line, length):
        out.append("trace\t" + ctypes.string_at(line, length).decode(errors="replace"))

    callbacks = (MESSAGE_BOX(go_on), CLIPBOARD(clipboard), ROW_SINK(row), LINE_SINK(trace))
    try:
        checked(lib, "the thread", lib.tarvos_bind_world(world))
        checked(lib, "the thread", lib.tarvos_records_clear())
        for parts in lines:
            store(lib, world, parts)
        checked(lib, "the trace", lib.tarvos_trace_open())
        checked(lib, "the message box", lib.tarvos_set_user_interface(callbacks[0], callbacks[1], None))
        checked(lib, "TARVOS", lib.tarvos_call(procedure))
        checked(lib, "the queue", lib.tarvos_queue_drain(callbacks[2], None))
        checked(lib, "the trace", lib.tarvos_trace_drain(callbacks[3], None))
        date = ctypes.create_string_buffer(11)
        for field in ["F_Ult_Dscto", "F_Ult_Int"]:
            checked(lib, f"MSP:{field}", lib.tarvos_get_date(f"MSP:{field}".encode(), date, len(date)))
            out.append(f"msp\t{field}\t{date.value.decode()}")
        per_i = ctypes.c_int32()
        checked(lib, "MSP:Per_I", lib.tarvos_get_int(b"MSP:Per_I", ctypes.byref(per_i)))
        out.append(f"msp\tPer_I\t{per_i.value}")
    finally:
        lib.tarvos_bind_world(None)
        lib.tarvos_world_free(world)


def main():
    if len(sys.argv) != 2:
        print("usage: run_one_loan.py MODULE < LOAN", file=sys.stderr)
        return 2
    lib = interface()
    out = []
    try:
        procedure = PROCEDURE()
        checked(lib, "the module", lib.tarvos_module_open(sys.argv[1].encode(), ctypes.byref(procedure)))
        text = sys.stdin.buffer.read().decode()
        lines = [line.split("\t") for line in text.split("\n") if line]
        run(lib, procedure, lines, out)
    except Failed as failure:
        print(f"run_one_loan.py: {failure}", file=sys.stderr)
        return 1
    sys.stdout.write("".join(line + "\n" for line in out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
