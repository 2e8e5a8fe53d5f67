// Vellamordaine: program entry. The start-up sequence lives in
// protocol/; this file only hands over to it.
int main() { return 0; }
