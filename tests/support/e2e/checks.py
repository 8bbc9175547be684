"""Waiting and checking, the same in every end-to-end script."""

import subprocess
import time

# How long anything may take on a loaded machine: every wait for something to
# happen is bounded by this, never by how long it takes on an idle one.
PATIENCE = 20.0


class Failure(Exception):
    """A case's check failed; the runner prints it and the case fails."""


def expect(condition, message):
    if not condition:
        raise Failure(message)


def wait_until(condition, timeout=PATIENCE, interval=0.05):
    """Polls condition until it gives a true value or timeout seconds pass;
    returns its last value."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            return value
        time.sleep(interval)


def ended(process, timeout=60, what="the program"):
    """The process's exit status once it ends; a Failure when it has not
    ended within timeout seconds."""
    try:
        return process.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what} did not end within {timeout} s") from None


def near(colour, expected, tolerance):
    """Whether each channel is within tolerance of the expected one."""
    return len(colour) == len(expected) and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))
