"""Host-side helpers: the window and GL context that tspy leaves to its caller."""
