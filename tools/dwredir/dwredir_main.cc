// dwredir OFF | ON
//
// On DOS this switched the console redirector off around a protocol-driver run so that the
// driver had the port to itself. Here the caller's line is plain standard input and output,
// so there is nothing to switch: any arguments, exit 0, no output.
int main() { return 0; }
