"""What the end-to-end scripts share, for the Linux player in Xvfb and the
Windows programs under Wine alike:

- checks: PATIENCE (how long anything may take on a loaded machine),
  Failure and expect, wait_until, near;
- media: pictures and a tune made for a test, EXIF orientation;
- xsession: a private Xvfb (XSession, start_xvfb), screenshots (Screen),
  the cursor and a window manager's close request;
- runner: the main of a script that runs one case per process.

A script reaches it with tests/support on sys.path: `from e2e import checks`.
"""
