// Placeholder until the serial line commands land.
