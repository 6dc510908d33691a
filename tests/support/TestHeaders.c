/* The C twin of TestHeaders.cpp: the headers of the C sources of test programs (interface
   identifiers made by widl), compiled once. */
