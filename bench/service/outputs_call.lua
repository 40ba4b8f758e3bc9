-- wrk script for the output benchmarks: posts the SOAP call in the file
-- PLX_BENCH_BODY (its operation in PLX_BENCH_OPERATION, for the SOAPAction)
-- and counts the answers that are not 200, are faults or carry an empty
-- "return" (an array's reference to its element is not empty). Prints one RESULT line.
local threads = {}

function setup(thread)
  table.insert(threads, thread)
end

function init(args)
  bad = 0
  local f = assert(io.open(os.getenv("PLX_BENCH_BODY"), "rb"))
  wrk.method = "POST"
  wrk.body = f:read("*a")
  f:close()
  wrk.headers["Content-Type"] = "text/xml; charset=utf-8"
  wrk.headers["SOAPAction"] = '"urn:PellandrixServicesIntf-IPellandrixServices#' ..
                              os.getenv("PLX_BENCH_OPERATION") .. '"'
end

function response(status, headers, body)
  -- An array comes as a reference to its element ("<return href=.../>").
  if status ~= 200 or body:find("faultstring", 1, true) or not body:find("<return", 1, true) or
     (body:find("<return[^>]*/>") and not body:find("<return href=", 1, true)) then
    bad = bad + 1
  end
end

function done(summary, latency, requests)
  local b = summary.errors.connect + summary.errors.read + summary.errors.write +
            summary.errors.timeout + summary.errors.status
  for _, t in ipairs(threads) do
    b = b + t:get("bad")
  end
  io.write(string.format("RESULT %.1f req/s  p99 %.1f ms  bad %d  requests %d\n",
                         summary.requests / (summary.duration / 1e6),
                         latency:percentile(99) / 1000, b, summary.requests))
end
