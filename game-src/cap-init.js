// Server-origin fallback hook of the pages. It deliberately sets nothing: the desktop shell's
// initialization script defines __SERVER_URL__ before any page script runs, and without it the
// fetch bridge falls back to the page's own origin.
