#!/usr/bin/env python3
"""Calls one operation of the cube service with zeep and prints its answer.

    soap_call.py [--url http://127.0.0.1:8888] [--time] [--] OPERATION [ARGUMENT ...]

Arguments are passed in the operation's order (the service page lists
them); the user name and password come last. Put "--" before the operation
when an argument may begin with "-" (a password may): nothing after it is
taken for an option. Byte answers are written to
standard output as they are; --time writes how long the call took, from
request to answer, to standard error. The SOAP encoding schema that the service's WSDL
refers to is read from the copy that suds carries, so nothing is fetched from
the network.
"""

import argparse
import sys
import time

import zeep
import zeep.transports
from suds.store import DocumentStore


class LocalSchemas(zeep.transports.Transport):
    def load(self, url):
        if url.startswith("http://schemas.xmlsoap.org/soap/encoding"):
            return DocumentStore().open("schemas.xmlsoap.org/soap/encoding/")
        return super().load(url)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--url", default="http://127.0.0.1:8888")
    parser.add_argument("--time", action="store_true")
    parser.add_argument("operation")
    parser.add_argument("arguments", nargs="*")
    args = parser.parse_args()
    client = zeep.Client(args.url.rstrip("/") + "/wsdl/IPellandrixServices",
                         transport=LocalSchemas())
    started = time.monotonic()
    try:
        result = getattr(client.service, args.operation)(*args.arguments)
    except zeep.exceptions.Fault as fault:
        sys.exit("fault: %s" % fault.message)
    if args.time:
        print("answered in %.0f ms" % ((time.monotonic() - started) * 1000), file=sys.stderr)
    if isinstance(result, bytes):
        sys.stdout.buffer.write(result)
    else:
        print(result)


if __name__ == "__main__":
    main()
