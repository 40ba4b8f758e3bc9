SELECT * FROM t WHERE a = :a AND b = ':no' -- :comment
AND c = :c; /* :x */ INSERT INTO `q` VALUES (:a, "x\"", [n], #c
 :d)