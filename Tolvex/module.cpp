// Tolvex.so: the EDI engine. Its areas are linked in whole; the application
// object, the exports and the registration live in frame/.
