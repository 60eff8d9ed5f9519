// Keeps every facility library non-empty while its folder fills up.
