#!/usr/bin/env python3
"""Writes the demo fact table: a SQLite file with one table "sales".

    make_demo_data.py OUTPUT.sqlite [ROWS] [SEED]

Columns: OrderDate (DATE, 2019-2024), Region (10 values), Product (1,000),
Customer (100,000), Quantity (INTEGER), Amount (DOUBLE). About one row in
fifty has a Null in Region, Customer or Amount. The same ROWS and SEED give
the same file. The file is written beside OUTPUT and renamed into place.
"""

import datetime
import os
import random
import sqlite3
import sys

REGIONS = ["North", "South", "East", "West", "Central", "Coast", "Mountain", "Lakes",
           "Plains", "Islands"]


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    out = argv[1]
    rows = int(argv[2]) if len(argv) > 2 else 1_000_000
    seed = int(argv[3]) if len(argv) > 3 else 20240601
    rnd = random.Random(seed)
    tmp = out + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    db = sqlite3.connect(tmp)
    db.execute("PRAGMA journal_mode=OFF")
    db.execute("PRAGMA synchronous=OFF")
    db.execute("CREATE TABLE sales (OrderDate DATE, Region VARCHAR(20), Product VARCHAR(40),"
               " Customer VARCHAR(40), Quantity INTEGER, Amount DOUBLE)")
    first = datetime.date(2019, 1, 1).toordinal()
    days = datetime.date(2024, 12, 31).toordinal() - first + 1
    products = ["Product %04d" % i for i in range(1000)]
    batch = []
    for _ in range(rows):
        date = datetime.date.fromordinal(first + rnd.randrange(days)).isoformat()
        region = REGIONS[rnd.randrange(10)] if rnd.randrange(50) else None
        product = products[int(1000 * rnd.random() ** 2)]  # a few sell most
        customer = "Customer %06d" % rnd.randrange(100_000) if rnd.randrange(50) else None
        quantity = rnd.randint(1, 20)
        amount = round(quantity * rnd.uniform(1.0, 500.0), 2) if rnd.randrange(50) else None
        batch.append((date, region, product, customer, quantity, amount))
        if len(batch) == 10_000:
            db.executemany("INSERT INTO sales VALUES (?, ?, ?, ?, ?, ?)", batch)
            batch.clear()
    if batch:
        db.executemany("INSERT INTO sales VALUES (?, ?, ?, ?, ?, ?)", batch)
    db.commit()
    db.close()
    os.replace(tmp, out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
