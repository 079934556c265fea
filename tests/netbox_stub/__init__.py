"""NetBox 3.1 stand-in server for skarnwell's end-to-end tests (see server.py)."""
