"""The main of an end-to-end script: CTest runs one case per process.

Two kinds of script: a table of case functions, each given the parsed
options (the Wine cases), and unittest classes, named like their CTest
cases, given the player and the tool (the Linux cases).
"""

import argparse
import contextlib
import os
import signal
import sys
import unittest

from e2e.checks import Failure


def run_case(cases, options, make_case, holding=None, other_cases=None):
    """Runs the case named on the command line: cases maps its name to a
    function of make_case(arguments). options maps each --option to whether
    it is required. holding(arguments), a context manager, is held around
    the case (a Wine prefix of the pool); other_cases maps names that are
    no case of the table (the prefix's preparation) to a function of the
    arguments run alone. A Failure fails the case with its message; the
    exit status is the script's."""
    other_cases = other_cases or {}
    parser = argparse.ArgumentParser()
    for option, required in options.items():
        parser.add_argument("--" + option, required=required)
    parser.add_argument("case", choices=[*other_cases, *cases])
    arguments = parser.parse_args()
    # A time-out's SIGTERM still runs the clean-up (the servers the case started).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit("terminated"))
    if arguments.case in other_cases:
        other_cases[arguments.case](arguments)
        return 0
    with holding(arguments) if holding else contextlib.nullcontext():
        try:
            cases[arguments.case](make_case(arguments))
        except Failure as failure:
            print(f"FAILED: {failure}", file=sys.stderr)
            return 1
    return 0


def run_tests(take_programs):
    """unittest's main for a script given --player and --tool: take_programs
    gets their absolute paths; the other arguments name the cases."""
    parser = argparse.ArgumentParser(add_help=False)
    parser.add_argument("--player", required=True)
    parser.add_argument("--tool", required=True)
    known, rest = parser.parse_known_args()
    take_programs(os.path.abspath(known.player), os.path.abspath(known.tool))
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
